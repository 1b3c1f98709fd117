/*
 * Builds and drives the editor frame shared by the financial and the offset money operations, with
 * `m_kind` choosing the layout and the rules used. The constructor binds the two distribution
 * lists to the session's connection, installs the default object choosers, builds the widgets and
 * only then connects their signals. Load opens `cdsOper`, fills the controls from it, lets
 * MoneyOperRules prepare the record (a copy or correction can change its number) and paints empty
 * required fields. The dialog then calls ValidateAndConfirm, HasChanges and Save, each of which
 * relies on WriteBack copying the controls into `cdsOper` and posting. The comment box's splitter
 * height is read from the registry in buildUi and written back in the destructor.
 */
#include "frOperLCMoney.h"

#include "frExtDataValLC.h"
#include "moneyoperrules.h"
#include "uLCOperEng.h"

#include "common/session.h"
#include "common/calcedit.h"
#include "common/errorhandler.h"
#include "common/foMyFuncDs.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/uInputBoxDigit.h"
#include "goods/frCurSelector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

namespace vl {

namespace {

// Registry value name for the comment's height; `kCommentMinHeight` is both the memo's minimum
// height and the lowest restored splitter share.
const QString kCommentHeight = QStringLiteral("GroupBox4Height5");
constexpr int kCommentMinHeight = 40;

// Fill colour of a required control that is still empty.
QColor requiredColor()
{
    return QColor(0xFF, 0xFF, 0x9F);
}

// Sets Base to the required colour when empty, otherwise back to the application palette's Base,
// so a filled field loses its colour again; combo boxes also get Button recoloured, since that
// role paints their face.
void paintRequired(QWidget *w, bool empty)
{
    QPalette p = w->palette();
    const QPalette app = QApplication::palette(w);
    p.setColor(QPalette::Base, empty ? requiredColor() : app.color(QPalette::Base));
    if (qobject_cast<QComboBox *>(w))
        p.setColor(QPalette::Button, empty ? requiredColor() : app.color(QPalette::Button));
    w->setPalette(p);
}

// Shared factory for the display-only fields filled from the record by showRecord.
QLineEdit *readOnlyEdit(const char *name)
{
    auto *e = form::named(new QLineEdit, name);
    e->setReadOnly(true);
    return e;
}

// A named "..." button placed beside an edit by buildUi's `withButton`.
QToolButton *ellipsis(const char *name)
{
    auto *b = form::named(new QToolButton, name);
    b->setText(QStringLiteral("..."));
    return b;
}

// Maps a `cbKoef` index to Koeff: 0 (settlement) gives 0, 1 (profit) gives 1, 2 (cost) gives -1;
// any other index, including -1, gives 0. Load applies the inverse mapping.
int koeffOfIndex(int index)
{
    return index == 1 ? 1 : index == 2 ? -1 : 0;
}

// Null and empty both become an empty string, so setText and writeText's comparison treat them
// alike.
QString text(const ClientDataSet &ds, QStringView field)
{
    const Value v = ds.value(field);
    return v.isNullOrEmpty() ? QString() : v.toString();
}

// A Null value clears the editor instead of showing 0.
void showNumber(CalcEdit *edit, const Value &v)
{
    if (v.isNullOrEmpty())
        edit->clear();
    else
        edit->setValue(v.toDouble());
}

// An empty editor yields Null, so WriteBack stores Null rather than 0 for an unentered sum.
Value numberOf(const CalcEdit *edit)
{
    const auto v = edit->value();
    return v ? Value(*v) : Value::null();
}

} // namespace

// Requires a current session, as asserted; its `rsCA` connection serves both distribution lists.
TfOperLCMoney::TfOperLCMoney(QWidget *parent, int kind, const char *name, const QString &ownerClass)
    : QWidget(parent), m_kind(kind), m_ownerClass(ownerClass)
{
    setObjectName(QString::fromLatin1(name));
    Q_ASSERT(CurrentSession());
    SetupLCOper(cdsOper);
    // Both lists are only configured here; the `@id_Bsn` value is set and they are opened in
    // fillDistribution once a business is known.
    for (auto [ds, provider] : {std::pair{&cdsFormal, "dsFormal"}, std::pair{&cdsFunc, "dsFunc"}}) {
        ds->setConnection(&CurrentSession()->rsCA());
        ds->setProviderName(QString::fromLatin1(provider));
        ds->addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
        ds->addParam(QStringLiteral("@id_Bsn"));
    }
    // Every post, as done by WriteBack, repaints the required-field colours.
    cdsOper.afterPost = [this](ClientDataSet &) { UpdateHighlight(); };
    // The default own-object chooser ignores the business argument and passes Null, so objects
    // across all the user's businesses are offered; `chooseOther` restricts the choice to the
    // given business.
    chooseOwn = [](const Value &, quint16 kinds, TSelectedObj &sel) {
        return SelectLCObject(Value::null(), sel, Value(0), true, Value::null(), kinds);
    };
    chooseOther = [](const Value &business, quint16 kinds, TSelectedObj &sel) {
        return SelectLCObjectInBsn(int(business.toInt()), sel, Value(0), true, -1, kinds);
    };
    // Widgets must exist before connectControls can connect them, and the initial selections made
    // in buildUi therefore trigger no repaint.
    buildUi();
    connectControls();
}

// A destructor must not throw, so registry failures are caught and dropped.
TfOperLCMoney::~TfOperLCMoney()
{
    try {
        // The comment's height, unless it fills its panel alone.
        if (pnlDistribExt->isVisibleTo(this) && GroupBox4->height() > 0) {
            registry().writeInteger(heightKey(), kCommentHeight, GroupBox4->height());
            registry().flush();
        }
    } catch (const std::exception &) {
        // A layout that cannot be kept costs the user nothing but a resize next time.
    }
}

// The frame's object name joined with its dialog's class, e.g. "TfOperLCFin" plus "TOperFinLC", so
// each frame and dialog pair keeps its own comment height.
QString TfOperLCMoney::heightKey() const
{
    return regKey(objectName() + m_ownerClass);
}

bool TfOperLCMoney::isFin() const
{
    return m_kind == OperFin;
}

void TfOperLCMoney::buildUi()
{
    using form::label;
    const auto withButton = [](QWidget *field, QToolButton *button) {
        return form::on(new QWidget, form::row({{field, 1}, button}, {QMargins(), 2}));
    };
    const auto edit = [](const char *name) {
        auto *e = form::named(new QLineEdit, name);
        e->setMaxLength(1000);
        return e;
    };

    edSrcName = readOnlyEdit("edSrcName");
    btnSrc = ellipsis("btnSrc");
    edReprName = readOnlyEdit("edReprName");
    btnRepr = ellipsis("btnRepr");
    edBusinessName = readOnlyEdit("edBusinessName");
    cbOperTypeIn = form::named(new QComboBox, "cbOperTypeIn");
    // Index 0 means income and 1 expense; the index -1 set below means nothing chosen and is
    // painted as required.
    cbOperTypeIn->addItems({QStringLiteral("Приходная операция"), QStringLiteral("Расходная операция")});
    cbOperTypeIn->setCurrentIndex(-1);
    edCorrect = readOnlyEdit("edCorrect");
    edCorrect->setMaximumWidth(60);
    edContrAgentName = readOnlyEdit("edContrAgentName");
    // The financial grid puts the account first and labels the other side "Чужой объект"; the
    // offset grid labels it as the representative and moves the counteragent to its own row.
    QGridLayout *top = isFin() ? form::grid({
                           {label(QStringLiteral("Счет"), edSrcName), withButton(edSrcName, btnSrc),
                            label(QStringLiteral("Бизнес"), edBusinessName), edBusinessName},
                           {label(QStringLiteral("Чужой объект"), edReprName), withButton(edReprName, btnRepr),
                            label(QStringLiteral("Контрагент"), edContrAgentName), edContrAgentName},
                           {label(QStringLiteral("Приход/Расход"), cbOperTypeIn), cbOperTypeIn,
                            label(QStringLiteral("Коррекционная"), edCorrect), edCorrect},
                       })
                               : form::grid({
                                   {label(QStringLiteral("Представитель"), edReprName), withButton(edReprName, btnRepr),
                                    label(QStringLiteral("Бизнес"), edBusinessName), edBusinessName},
                                   {label(QStringLiteral("Приход/Расход"), cbOperTypeIn), cbOperTypeIn,
                                    label(QStringLiteral("Коррекционная"), edCorrect), edCorrect},
                                   {label(QStringLiteral("Контрагент"), edContrAgentName), edContrAgentName},
                               });
    top->setColumnStretch(1, 3);
    top->setColumnStretch(3, 2);
    pnlTop = form::on(form::named(new QWidget, "pnlTop"), top);
    // The account edit still exists for an offset, since showRecord writes it, but it is kept out
    // of sight.
    if (!isFin()) {
        edSrcName->hide();
        btnSrc->hide();
    }

    edPrice = form::named(new CalcEdit, "edPrice");
    edPrice->setResultDecimals(2);
    btnPrice = ellipsis("btnPrice");
    fCurOper = form::named(new TfCurSelector(this), "fCurOper");
    pnlSum = form::on(form::named(new QWidget, "pnlSum"), form::row({label(QStringLiteral("Сумма"), edPrice),
                                                                     {withButton(edPrice, btnPrice), 1},
                                                                     form::Space{12},
                                                                     {fCurOper, 1}}));

    edImp_PayBasic = edit("edImp_PayBasic");
    edAccInv_PayAssignment = edit("edAccInv_PayAssignment");
    edContract = edit("edContract");
    gbDocument = form::on(form::named(new QGroupBox(QStringLiteral(" Документ: ")), "gbDocument"),
                          form::grid({{label(QStringLiteral("Осн. платежа/накладная"), edImp_PayBasic),
                                       label(QStringLiteral("Пл. поручение/Счет фактура"), edAccInv_PayAssignment),
                                       label(QStringLiteral("Договор"), edContract)},
                                      {edImp_PayBasic, edAccInv_PayAssignment, edContract}},
                                     {QMargins(6, 4, 6, 4)}));

    cbOtherCurrency = form::named(new QCheckBox(QStringLiteral("Зачесть в другой валюте")), "cbOtherCurrency");
    edSummSys = form::named(new CalcEdit, "edSummSys");
    edSummSys->setResultDecimals(2);
    btnSummSys = ellipsis("btnSummSys");
    fCurSys = form::named(new TfCurSelector(this), "fCurSys");
    pnlSys = form::on(form::named(new QWidget, "pnlSys"), form::row({label(QStringLiteral("Сумма"), edSummSys),
                                                                     {withButton(edSummSys, btnSummSys), 1},
                                                                     form::Space{12},
                                                                     {fCurSys, 1}}));
    gbSys = form::on(form::named(new QGroupBox(QStringLiteral("Зачетная сумма: ")), "gbSys"),
                     form::column({cbOtherCurrency, pnlSys}, {QMargins(6, 4, 6, 4)}));
    // The offset-currency group exists only for a financial operation.
    gbSys->setVisible(isFin());

    mmComment = form::named(new QPlainTextEdit, "mmComment");
    mmComment->setMinimumHeight(kCommentMinHeight);
    GroupBox4 = form::on(form::named(new QGroupBox(QStringLiteral("Комментарий")), "GroupBox4"),
                         form::column({mmComment}, {QMargins(4, 2, 4, 4)}));
    cbKoef = form::named(new QComboBox, "cbKoef");
    // Item order must match koeffOfIndex and the inverse mapping in Load.
    cbKoef->addItems({QStringLiteral("Расчет с контрагентом"), QStringLiteral("Прибыль"), QStringLiteral("Затрата")});
    // Lets eventFilter catch Escape on the essence list.
    cbKoef->installEventFilter(this);
    cbFormal = form::named(new QComboBox, "cbFormal");
    cbFunc = form::named(new QComboBox, "cbFunc");
    auto *distribution = new QFormLayout;
    distribution->setContentsMargins(0, 0, 0, 0);
    // An offset has no essence row, so `cbKoef` stays hidden at index 0 and never enables the
    // lists through its signal.
    if (isFin())
        distribution->addRow(QStringLiteral("Суть операции"), cbKoef);
    else
        cbKoef->hide();
    distribution->addRow(QStringLiteral("Формальное распр."), cbFormal);
    distribution->addRow(QStringLiteral("Функциональное распр."), cbFunc);
    QWidget *pnlDistrib = form::on(form::named(new QWidget, "pnlDistrib"), distribution);
    fExtDataVal = form::named(new TfExtDataValLC(this), "fExtDataVal");
    pnlDistribExt = form::on(form::named(new QWidget, "pnlDistribExt"), form::row({{pnlDistrib, 1}, {fExtDataVal, 1}}));
    splLower = form::splitter(Qt::Vertical, "splLower", {GroupBox4, pnlDistribExt});

    QWidget *tsData =
        form::on(form::named(new QWidget, "tsData"),
                 form::column({pnlTop, pnlSum, gbDocument, gbSys, {splLower, 1}}, {QMargins(4, 4, 4, 4)}));

    edCreatorFIO = readOnlyEdit("edCreatorFIO");
    edDateLocal = readOnlyEdit("edDateLocal");
    edCreatorFIO->setMaximumWidth(400);
    edDateLocal->setMaximumWidth(160);
    auto *info = new QFormLayout;
    info->addRow(QStringLiteral("Ввел сотрудник"), edCreatorFIO);
    info->addRow(QStringLiteral("Дата ввода"), edDateLocal);
    QWidget *tsInfo = form::on(form::named(new QWidget, "tsInfo"), info);

    PageControl1 = form::named(new QTabWidget(this), "PageControl1");
    PageControl1->addTab(tsData, QStringLiteral("Данные"));
    PageControl1->addTab(tsInfo, QStringLiteral("Доп. информация"));
    form::on(this, form::column({PageControl1}));

    // A stored height below the minimum is raised to 40 (a stored 0 still gives 40); with nothing
    // stored the split starts at 60 to 200.
    if (const auto h = registry().readInteger(heightKey(), kCommentHeight))
        splLower->setSizes({qMax(kCommentMinHeight, *h), 200});
    else
        splLower->setSizes({60, 200});
}

// The chooser and sum buttons run their work through runGuarded; every other edit or selection
// only repaints the required-field colours.
void TfOperLCMoney::connectControls()
{
    connect(btnSrc, &QToolButton::clicked, this, [this] { runGuarded([this] { ChooseOwnObject(); }); });
    connect(btnRepr, &QToolButton::clicked, this, [this] { runGuarded([this] { ChooseOtherObject(); }); });
    connect(btnPrice, &QToolButton::clicked, this, [this] { runGuarded([this] { AskSum(false); }); });
    connect(btnSummSys, &QToolButton::clicked, this, [this] { runGuarded([this] { AskSum(true); }); });
    connect(cbOtherCurrency, &QCheckBox::toggled, this, [this] { applyOtherCurrency(); });
    connect(cbOperTypeIn, &QComboBox::currentIndexChanged, this, [this] { UpdateHighlight(); });
    // Essence 0 (settlement) disables both distribution lists, matching WriteBack, which stores no
    // distribution when Koeff is 0.
    connect(cbKoef, &QComboBox::currentIndexChanged, this, [this](int index) {
        cbFormal->setEnabled(index > 0);
        cbFunc->setEnabled(index > 0);
        UpdateHighlight();
    });
    for (QComboBox *c : {cbFormal, cbFunc})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateHighlight(); });
    // `edPrice` is a CalcEdit cast to its QLineEdit base so its textChanged can be connected in
    // the same loop.
    for (QLineEdit *e : {static_cast<QLineEdit *>(edPrice), edImp_PayBasic, edAccInv_PayAssignment, edContract})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateHighlight(); });
    connect(fCurOper, &TfCurSelector::currencyChanged, this, [this] { UpdateHighlight(); });
}

// Escape on the essence list resets it to settlement; returning true keeps the key from travelling
// further.
bool TfOperLCMoney::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cbKoef && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cbKoef->setCurrentIndex(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfOperLCMoney::distributionShown() const
{
    // isVisibleTo takes a non-const pointer, hence the const_cast.
    return pnlDistribExt->isVisibleTo(const_cast<TfOperLCMoney *>(this));
}

void TfOperLCMoney::updateBusinessPanels(const Value &business)
{
    // The extra-data and distribution panel is shown only with a business and the user's
    // RightExtData right on it.
    pnlDistribExt->setVisible(!business.isNullOrEmpty() && CurrentSession()->HasRight(RightExtData, business));
    // Uses `m_number` as it is at the time of the call; during Load that is still the number that
    // was opened, before any copy renumbers it.
    fExtDataVal->LoadExtData(Value(m_number), business);
}

// Reopens both lists for the business, then fills each combo with the Name text and the id as item
// data.
void TfOperLCMoney::fillDistribution(const Value &business)
{
    for (ClientDataSet *ds : {&cdsFormal, &cdsFunc}) {
        ds->close();
        ds->setParamValue(QStringLiteral("@id_Bsn"), business);
        ds->open();
    }
    const auto fill = [](QComboBox *combo, ClientDataSet &ds, QStringView idField, const Value &current) {
        // Blocks signals so that clearing and refilling does not repaint mid-way.
        const QSignalBlocker block(combo);
        combo->clear();
        const int id = ds.fieldIndex(idField), name = ds.fieldIndex(u"Name");
        for (int r = 0; r < ds.recordCount(); ++r)
            combo->addItem(ds.valueAt(r, name).toString(), ds.valueAt(r, id).toInt());
        // The current selection comes from the record's id; an id missing from the list makes
        // findData return -1, leaving nothing selected, which is painted as required while the
        // list is enabled.
        combo->setCurrentIndex(current.isNullOrEmpty() ? -1 : combo->findData(current.toInt()));
    };
    fill(cbFormal, cdsFormal, u"id_FormalDistrib", cdsOper.value(u"id_FormalDistrib"));
    fill(cbFunc, cdsFunc, u"id_FuncDistrib", cdsOper.value(u"id_FuncDistrib"));
    // An offset is always a settlement, yet its lists are shown to choose from (they are not saved).
    const bool lists = !isFin() || cbKoef->currentIndex() > 0;
    // For an offset the lists are always enabled; for a financial operation only when the essence
    // is not settlement.
    cbFormal->setEnabled(lists);
    cbFunc->setEnabled(lists);
}

void TfOperLCMoney::showRecord()
{
    // A true Correct shows "Да", anything else, Null included, shows "Нет".
    edCorrect->setText(cdsOper.value(u"Correct").toBool() ? QStringLiteral("Да") : QStringLiteral("Нет"));
    edSrcName->setText(text(cdsOper, u"SrcName"));
    edBusinessName->setText(text(cdsOper, u"BusinessName"));
    edReprName->setText(text(cdsOper, u"ReprName"));
    edContrAgentName->setText(text(cdsOper, u"ContrAgentName"));
    edCreatorFIO->setText(text(cdsOper, u"CreatorFIO"));
    edDateLocal->setText(cdsOper.value(u"DateLocal").isNullOrEmpty() ? QString() : cdsOper.displayText(u"DateLocal"));
    // Cursor at 0 so long read-only names show their beginning.
    for (QLineEdit *e : {edSrcName, edBusinessName, edReprName, edContrAgentName, edCreatorFIO, edDateLocal})
        e->setCursorPosition(0);
}

// Enables or disables the offset-sum panel to match the checkbox, then repaints since required
// states may change.
void TfOperLCMoney::applyOtherCurrency()
{
    if (cbOtherCurrency->isChecked())
        EnableTree(pnlSys);
    else
        DisableTree(pnlSys);
    UpdateHighlight();
}

void TfOperLCMoney::Load(int number, bool readOnly, bool correction, bool copy, bool mirror)
{
    m_number = number;
    m_readOnly = readOnly;
    m_mirror = isFin() && mirror;
    // A new record starts unpainted; ValidateAndConfirm turns highlighting on for good at the
    // first attempt to save.
    m_highlight = number != NewRecordId;
    for (QWidget *w : {pnlTop, pnlSum})
        w->setEnabled(!readOnly);
    if (isFin()) {
        gbDocument->setEnabled(!readOnly);
        gbSys->setEnabled(!readOnly);
    }
    OpenLCOper(cdsOper, number, m_mirror);
    if (Field *f = cdsOper.findField(u"DateLocal"))
        f->setDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
    const Value business = cdsOper.value(u"id_business");
    {
        // Blocked so the toggle does not run applyOtherCurrency before the record's values are
        // shown; it is called explicitly further down.
        const QSignalBlocker block(cbOtherCurrency);
        cbOtherCurrency->setChecked(number != NewRecordId && !cdsOper.value(u"Id_CurrencySys").isNullOrEmpty());
    }
    // A new record gets no direction and the settlement essence; its currencies and lists are
    // loaded only when a business is chosen, through businessChanged.
    if (number == NewRecordId) {
        cbOperTypeIn->setCurrentIndex(-1);
        cbKoef->setCurrentIndex(0);
    } else if (!cdsOper.isEmpty()) {
        for (TfCurSelector *c : {fCurOper, fCurSys})
            c->LoadCurrencies(int(business.toInt()));
        fCurOper->SetCurrency(cdsOper.value(u"Id_CurrencyOper"));
        fCurSys->SetCurrency(cdsOper.value(u"Id_CurrencySys"));
        // A Null Koeff counts as 0; an offset always shows settlement, e.g. Koeff -1 selects index
        // 2, "Затрата".
        const qint64 k = cdsOper.value(u"Koeff").isNullOrEmpty() ? 0 : cdsOper.value(u"Koeff").toInt();
        cbKoef->setCurrentIndex(isFin() ? (k == -1 ? 2 : k == 1 ? 1 : 0) : 0);
        fillDistribution(business);
        // OperTypeIn true selects index 0 (income); false or Null selects 1.
        cbOperTypeIn->setCurrentIndex(cdsOper.value(u"OperTypeIn").toBool() ? 0 : 1);
        showNumber(edPrice, cdsOper.value(u"PriceOper"));
        showNumber(edSummSys, cdsOper.value(u"SummSys"));
        edImp_PayBasic->setText(text(cdsOper, u"Imp_PayBasic"));
        edAccInv_PayAssignment->setText(text(cdsOper, u"AccInv_PayAssignment"));
        edContract->setText(text(cdsOper, u"Contract"));
        mmComment->setPlainText(text(cdsOper, u"OpComment"));
    }
    applyOtherCurrency();
    // The rules may return a different number than was opened, as the copy and correction flags
    // allow; extra data is loaded under the old number first and then marked new.
    const int loaded = MoneyOperRules::prepareRecord(cdsOper, m_kind, number, {correction, copy}, CurrentSession()->id_User);
    updateBusinessPanels(business);
    if (loaded != number)
        fExtDataVal->CopyAsNew(); // the values are saved again with the new operation
    // From here on the frame works with the number the rules returned.
    m_number = loaded;
    showRecord();
    UpdateHighlight();
}

// After a new object brings a new business, the currency lists, distribution lists and extra-data
// panel are reloaded for it.
void TfOperLCMoney::businessChanged(const Value &business)
{
    for (TfCurSelector *c : {fCurOper, fCurSys})
        c->LoadCurrencies(int(business.toInt()));
    fillDistribution(business);
    updateBusinessPanels(business);
}

void TfOperLCMoney::ChooseOwnObject()
{
    // Only a financial operation has an own account, and a loaded record is needed to write the
    // choice into.
    if (!isFin() || !cdsOper.isActive() || cdsOper.isEmpty())
        return;
    // The selector starts on the current account; cancelling returns before anything in the record
    // is touched.
    TSelectedObj sel = MoneyOperRules::currentAccount(cdsOper);
    if (!chooseOwn(Value::null(), lcKindBit(LCAccount), sel))
        return;
    // The business of the chosen account becomes the record's, and everything that depends on it
    // is reloaded.
    MoneyOperRules::applyAccount(cdsOper, sel);
    businessChanged(sel.id_business);
    showRecord();
    UpdateHighlight();
}

void TfOperLCMoney::ChooseOtherObject()
{
    if (!cdsOper.isActive() || cdsOper.isEmpty())
        return;
    // An offset picks its representative across all businesses, and the representative's business
    // becomes the record's.
    if (!isFin()) {
        TSelectedObj sel = MoneyOperRules::currentRepresentative(cdsOper);
        if (!chooseOwn(Value::null(), lcKindBit(LCRepresentative), sel))
            return;
        MoneyOperRules::applyRepresentative(cdsOper, sel);
        businessChanged(sel.id_business);
    } else {
        const Value business = cdsOper.value(u"id_business");
        if (business.isNullOrEmpty()) {
            // The other side is chosen within the business of the account.
            showErrorBox(QStringLiteral("Не введен счет"), QStringLiteral("Сначала выберите счет"));
            btnSrc->setFocus();
            return;
        }
        // A financial operation picks the other side within the record's business, limited to the
        // kinds the rules allow.
        TSelectedObj sel = MoneyOperRules::currentFinOther(cdsOper);
        if (!chooseOther(business, MoneyOperRules::finOtherKinds(), sel))
            return;
        MoneyOperRules::applyFinOther(cdsOper, sel);
    }
    showRecord();
    UpdateHighlight();
}

// Edits only the control, starting from its current value; the record learns of the new sum at the
// next WriteBack.
void TfOperLCMoney::AskSum(bool offsetSum)
{
    CalcEdit *edit = offsetSum ? edSummSys : edPrice;
    Value v = numberOf(edit);
    if (InputNumber(this, QStringLiteral("Сумма"), QStringLiteral("Сумма"), v))
        showNumber(edit, v);
}

// Compares through text() so Null against "" is no change, which keeps untouched fields out of the
// change count; an empty text is stored as Null.
void TfOperLCMoney::writeText(const QString &field, const QString &value)
{
    if (text(cdsOper, field) == value)
        return;
    cdsOper.setValue(field, value.isEmpty() ? Value::null() : Value(value));
}

// Puts the record into edit mode if needed, so each set below lands in the current record.
void TfOperLCMoney::WriteBack()
{
    if (!cdsOper.isEditing())
        cdsOper.edit();
    // Writes a field only when its value differs, so unchanged fields add nothing to the change
    // count HasChanges reads.
    const auto set = [this](QStringView field, const Value &v) {
        if (Value::compare(v, cdsOper.value(field)) != 0)
            cdsOper.setValue(field, v);
    };
    set(u"PriceOper", numberOf(edPrice));
    set(u"Id_CurrencyOper", fCurOper->GetCurrencyID());
    set(u"CurrencyOperShortName", fCurOper->GetCurrencyName());
    // The offset sum and currency are kept only for a financial operation with the checkbox on;
    // otherwise they are cleared.
    if (isFin() && cbOtherCurrency->isChecked()) {
        set(u"SummSys", numberOf(edSummSys));
        set(u"Id_CurrencySys", fCurSys->GetCurrencyID());
        set(u"CurrencySysShortName", fCurSys->GetCurrencyName());
        set(u"CurrencySysName", fCurSys->GetCurrencyName());
    } else {
        for (const char16_t *f : {u"Id_CurrencySys", u"CurrencySysShortName", u"SummSys"})
            set(f, Value::null());
    }
    // Index -1 stores Null, 0 stores true (income), 1 stores false.
    const int type = cbOperTypeIn->currentIndex();
    set(u"OperTypeIn", type < 0 ? Value::null() : Value(type == 0));
    // An offset is always a settlement with the counteragent.
    const int koeff = isFin() ? koeffOfIndex(cbKoef->currentIndex()) : 0;
    set(u"Koeff", koeff);
    set(u"KoeffName", isFin() ? Value(cbKoef->currentText()) : Value(QStringLiteral("Расчет с контрагентом")));
    // Distribution is stored only for profit or cost; an unselected list stores Null for both its
    // id and its name.
    if (koeff != 0) {
        for (const auto &[combo, idField, nameField] : {std::tuple{cbFormal, u"id_FormalDistrib", u"FormalDistribName"},
                                                        std::tuple{cbFunc, u"id_FuncDistrib", u"FuncDistribName"}}) {
            set(idField, combo->currentIndex() < 0 ? Value::null() : Value(combo->currentData().toLongLong()));
            set(nameField, combo->currentIndex() < 0 ? Value::null() : Value(combo->currentText()));
        }
    } else {
        set(u"id_FormalDistrib", Value::null());
        set(u"id_FuncDistrib", Value::null());
    }
    writeText(QStringLiteral("Imp_PayBasic"), edImp_PayBasic->text());
    writeText(QStringLiteral("AccInv_PayAssignment"), edAccInv_PayAssignment->text());
    writeText(QStringLiteral("Contract"), edContract->text());
    writeText(QStringLiteral("OpComment"), mmComment->toPlainText());
    // Posting fires `afterPost`, which repaints the required-field colours.
    cdsOper.post();
}

void TfOperLCMoney::UpdateHighlight()
{
    // Nothing is painted until highlighting is on, so a fresh new form starts uncoloured.
    if (!m_highlight)
        return;
    // A field counts as empty when there is no open record, or the value is Null or only
    // whitespace.
    const auto empty = [this](QStringView field) {
        const Value v = cdsOper.isActive() && !cdsOper.isEmpty() ? cdsOper.value(field) : Value::null();
        return v.isNullOrEmpty() || v.toString().trimmed().isEmpty();
    };
    paintRequired(cbOperTypeIn, cbOperTypeIn->currentIndex() < 0);
    paintRequired(edReprName, empty(u"ReprName"));
    paintRequired(edPrice, edPrice->text().trimmed().isEmpty());
    // A disabled list is never required, e.g. a financial settlement whose distribution is not
    // stored.
    for (QComboBox *list : {cbFormal, cbFunc})
        paintRequired(list, list->isEnabled() && list->currentIndex() < 0);
    if (isFin()) {
        paintRequired(edSrcName, empty(u"SrcName"));
        paintRequired(fCurOper->cbCur, fCurOper->GetCurrencyID().isNull());
        // Any one of the three document references is enough: all three are painted only while all
        // three are empty.
        const bool noDocument = edImp_PayBasic->text().isEmpty() && edAccInv_PayAssignment->text().isEmpty()
                                && edContract->text().isEmpty();
        for (QLineEdit *e : {edImp_PayBasic, edAccInv_PayAssignment, edContract})
            paintRequired(e, noDocument);
    } else {
        // For an offset the contract alone is required.
        paintRequired(edContract, edContract->text().trimmed().isEmpty());
    }
}

// Maps the control named by a failed check to the widget that receives focus; any other value
// focuses the frame itself.
QWidget *TfOperLCMoney::controlOf(const OperCheck &check)
{
    switch (check.focus) {
    case OperControl::Direction: return cbOperTypeIn;
    case OperControl::OwnObject: return btnSrc;
    case OperControl::OtherObject: return btnRepr;
    case OperControl::OperCurrency: return fCurOper->cbCur;
    case OperControl::SysSum: return edSummSys;
    case OperControl::SysCurrency: return fCurSys->cbCur;
    default: return this;
    }
}

bool TfOperLCMoney::ValidateAndConfirm()
{
    // Turns highlighting on for the rest of the session, so every later edit repaints.
    m_highlight = true;
    // The rules check the record, so the controls must be written back first.
    WriteBack();
    UpdateHighlight();
    const bool other = isFin() && cbOtherCurrency->isChecked();
    const std::optional<OperCheck> failed =
        isFin() ? MoneyOperRules::validateFin(cdsOper, other, edSummSys->text(), fCurSys->GetCurrencyName().toString())
                : MoneyOperRules::validateOffset(cdsOper);
    if (failed) {
        messages().message(OperDialogRules::checkMessage(*failed));
        controlOf(*failed)->setFocus();
        return false;
    }
    WriteBack();
    // A new record needs no change confirmation.
    if (m_number == NewRecordId)
        return true;
    const QStringList changes =
        isFin() ? MoneyOperRules::describeFin(cdsOper, other) : MoneyOperRules::describeOffset(cdsOper);
    const std::optional<MessageRequest> question = OperDialogRules::confirmChanges(changes);
    // No question means nothing to confirm and the check passes; otherwise the user's answer
    // decides.
    return !question || ask(*question);
}

bool TfOperLCMoney::HasChanges()
{
    // A new record always counts as changed, so it is always saved.
    if (m_number == NewRecordId)
        return true;
    // Writes back first so edits still sitting in the controls are counted.
    WriteBack();
    return cdsOper.changeCount() > 0 || fExtDataVal->HasChanges();
}

bool TfOperLCMoney::Save()
{
    // Nothing changed: reports success without calling the server.
    if (!HasChanges())
        return true;
    // On failure the change logs are kept, so the same changes remain pending.
    if (!SaveLCOper(m_number, cdsOper, nullptr, &fExtDataVal->cdsExtData))
        return false;
    // Merging the change logs makes HasChanges false until the next edit.
    cdsOper.mergeChangeLog();
    fExtDataVal->cdsExtData.mergeChangeLog();
    return true;
}

} // namespace vl
