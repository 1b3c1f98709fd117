/*
 * Builds and drives the editor frame of a warehouse operation around the record dataset cdsOper
 * and the two lookup datasets of formal and functional distribution. The constructor sets up the
 * datasets, builds the widgets, wires their signals and restores the stored grid layout and panel
 * heights. Load opens the record, copies it into the controls and lets WareOperRules prepare it
 * for the mode; the object choices and control signals then write into the record and recolour the
 * required fields. ValidateAndConfirm, HasChanges and Save all go through WriteBack, so the rules
 * and SaveLCOper see the controls' current values. m_loading mutes the direction signal during
 * Load, and m_sized makes the stored splitter heights apply only at the first show; the destructor
 * stores them back.
 */
#include "frOperLCWare.h"

#include "frExtDataValLC.h"
#include "frOperWareLines.h"
#include "uLCOperEng.h"
#include "wareoperrules.h"

#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "goods/frCurSelector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Registry value names under heightsKey() for the height of the lower panel and of the comment
// group.
const QString kLowerHeight = QStringLiteral("fExtDataVal1Height5");
const QString kCommentHeight = QStringLiteral("GroupBox4Height5");
constexpr int kCommentMinHeight = 40; // of the memo
// Used when no comment height is stored and when the distribution reappears; qMax raises it to the
// group's minimum size hint, so the comment takes its smallest height and the rest goes to the
// distribution.
constexpr int kCommentTopHeight = 10; // put at the top of the panel: raised to its minimum
// Lower panel height used by showEvent when the registry has none stored.
constexpr int kDefaultLowerHeight = 170;

// A value of spaces only counts as blank, so a name such as "  " is still coloured as missing.
bool isBlank(const Value &v)
{
    return v.isNullOrEmpty() || v.toString().trimmed().isEmpty();
}

QLineEdit *readOnlyEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

QToolButton *ellipsisButton(QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("..."));
    return b;
}

// Clearing the mark restores the application palette colour rather than leaving the required
// colour, so isMarkedRequired can tell a marked control by its Base colour alone.
void paintRequired(QWidget *w, bool empty)
{
    QPalette p = w->palette();
    const QPalette app = QApplication::palette(w);
    p.setColor(QPalette::Base, empty ? TfOperLCWare::requiredColor() : app.color(QPalette::Base));
    // A drop-down list is painted as a button.
    if (qobject_cast<QComboBox *>(w))
        p.setColor(QPalette::Button, empty ? TfOperLCWare::requiredColor() : app.color(QPalette::Button));
    w->setPalette(p);
}

// "Koeff" by the item of "Суть операции" and back.
int koeffOfIndex(int index)
{
    // Inverse of setKoefIndex: item 1 "Прибыль" gives 1, item 2 "Затрата" gives -1, item 0 and no
    // selection (-1) give 0.
    return index == 1 ? 1 : index == 2 ? -1 : 0;
}

} // namespace

TfOperLCWare::TfOperLCWare(QWidget *parent, const QString &ownerClass) : QWidget(parent), m_ownerClass(ownerClass)
{
    setObjectName(QStringLiteral("TfOperLCWare"));
    Q_ASSERT(CurrentSession());
    SetupLCOper(cdsOper);
    // Both lookup datasets share the session connection and the same two parameters;
    // fillDistribution sets @id_Bsn before each open.
    for (auto [ds, provider] : {std::pair{&cdsFormal, "dsFormal"}, std::pair{&cdsFunc, "dsFunc"}}) {
        ds->setConnection(&CurrentSession()->rsCA());
        ds->setProviderName(QString::fromLatin1(provider));
        ds->addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
        ds->addParam(QStringLiteral("@id_Bsn"));
    }
    // Every post of the record, including those of WriteBack and of the direction signal,
    // recolours the required controls.
    cdsOper.afterPost = [this](ClientDataSet &) { UpdateHighlight(); };

    // The business argument is ignored here and a null business is passed, so the own object is
    // chosen over all businesses open to the user.
    chooseOwn = [](const Value &, quint16 kinds, TSelectedObj &sel) {
        return SelectLCObject(Value::null(), sel, Value(0), true, Value::null(), kinds);
    };
    chooseOther = [](const Value &business, quint16 kinds, TSelectedObj &sel) {
        return SelectLCObjectInBsn(int(business.toInt()), sel, Value(0), true, -1, kinds);
    };

    // Order matters: connectControls and restoreLayout use widgets that buildUi creates, among
    // them the goods grid.
    buildUi();
    connectControls();
    restoreLayout();
    // The general right hides the distribution at once; updateBusinessPanels checks the right
    // again for each business on Load and on choosing the own object.
    if (!CurrentSession()->HasRight(RightExtData))
        showDistribution(false);
}

TfOperLCWare::~TfOperLCWare()
{
    // An exception leaving a destructor would end the program, so the save is wrapped here.
    try {
        saveLayout();
    } catch (const std::exception &) {
        // A layout that cannot be kept costs the user nothing but a resize next time.
    }
}

QColor TfOperLCWare::requiredColor()
{
    // The one source of the required-field colour, shared by paintRequired and isMarkedRequired.
    return QColor(0xFF, 0xFF, 0x9F);
}

bool TfOperLCWare::isMarkedRequired(const QWidget *control)
{
    return control->palette().color(QPalette::Base) == requiredColor();
}

void TfOperLCWare::buildUi()
{
    const auto edit = [this](const char *name) { return form::named(new QLineEdit(this), name); };
    const auto combo = [this](const char *name, const QStringList &items = {}) {
        auto *c = form::named(new QComboBox(this), name);
        c->addItems(items);
        return c;
    };
    // Puts the field, stretched, and its "..." button in one row widget so a grid cell holds both.
    const auto withButton = [](QLineEdit *field, QToolButton *button) {
        return form::on(new QWidget, form::row({{field, 1}, button}, {QMargins(), 2}));
    };
    using form::label;

    // Top panel: direction, correction, own and other object.
    cbOperTypeIn = combo("cbOperTypeIn", {QStringLiteral("Приходная операция"), QStringLiteral("Расходная операция")});
    // addItems selects the first item; -1 leaves the direction unchosen so it is coloured as
    // required and WriteBack stores null.
    cbOperTypeIn->setCurrentIndex(-1);
    edCorrect = readOnlyEdit(this, "edCorrect");
    edCorrect->setMaximumWidth(60);
    edSrcName = readOnlyEdit(this, "edSrcName");
    btnSrc = ellipsisButton(this, "btnSrc");
    edBusinessName = readOnlyEdit(this, "edBusinessName");
    edReprName = readOnlyEdit(this, "edReprName");
    btnRepr = ellipsisButton(this, "btnRepr");
    edContrAgentName = readOnlyEdit(this, "edContrAgentName");
    QGridLayout *top = form::grid({
        {label(QStringLiteral("Приход/Расход"), cbOperTypeIn), cbOperTypeIn,
         label(QStringLiteral("Коррекционная"), edCorrect), edCorrect},
        {label(QStringLiteral("Свой объект"), edSrcName), withButton(edSrcName, btnSrc),
         label(QStringLiteral("Бизнес"), edBusinessName), edBusinessName},
        {label(QStringLiteral("Чужой объект"), edReprName), withButton(edReprName, btnRepr),
         label(QStringLiteral("Контрагент"), edContrAgentName), edContrAgentName},
    });
    // The object column gets three shares of the spare width and the business and counterparty
    // column two.
    top->setColumnStretch(1, 3);
    top->setColumnStretch(3, 2);
    pnlTop = form::on(form::named(new QWidget, "pnlTop"), top);

    // Goods.
    fWareLines = new TfOperWareLines(this);
    fWareLines->setOperation(&cdsOper);
    fWareLines->setFocusControls(cbOperTypeIn, btnSrc, btnRepr);
    // Read only when the lines frame calls it, so it is valid although cbOtherCurrency is created
    // further down.
    fWareLines->otherCurrency = [this] { return cbOtherCurrency->isChecked(); };
    fWareLines->grdOperWare->setMinimumHeight(150); // the goods are the heart of the operation
    gbWare = form::on(form::named(new QGroupBox(QStringLiteral("Товары")), "gbWare"),
                      form::column({fWareLines}, {QMargins(4, 4, 4, 4)}));

    // Currencies.
    cbOtherCurrency = form::named(new QCheckBox(QStringLiteral("Зачесть в другой валюте"), this), "cbOtherCurrency");
    fCurOper = form::named(new TfCurSelector(this), "fCurOper");
    fCurSys = form::named(new TfCurSelector(this), "fCurSys");
    fCurSys->lbCur->setText(QStringLiteral("Зачетная валюта"));
    pnlCurrency = form::on(form::named(new QWidget, "pnlCurrency"),
                           form::row({{fCurOper, 1}, form::Space{12}, cbOtherCurrency, {fCurSys, 1}}));

    // Documents.
    edImp_PayBasic = edit("edImp_PayBasic");
    edAccInv_PayAssignment = edit("edAccInv_PayAssignment");
    edContract = edit("edContract");
    // All three document fields are limited to 1000 characters.
    for (QLineEdit *e : {edImp_PayBasic, edAccInv_PayAssignment, edContract})
        e->setMaxLength(1000);
    gbDocument = form::on(form::named(new QGroupBox(QStringLiteral(" Документ: ")), "gbDocument"),
                          form::grid({{label(QStringLiteral("Осн. платежа/накладная"), edImp_PayBasic),
                                       label(QStringLiteral("Пл. поручение/Счет фактура"), edAccInv_PayAssignment),
                                       label(QStringLiteral("Договор"), edContract)},
                                      {edImp_PayBasic, edAccInv_PayAssignment, edContract}},
                                     {QMargins(6, 4, 6, 4)}));

    // Lower panel: the comment above the distribution and the extra values.
    mmComment = form::named(new QPlainTextEdit(this), "mmComment");
    mmComment->setMinimumHeight(kCommentMinHeight);
    GroupBox4 = form::on(form::named(new QGroupBox(QStringLiteral("Комментарий")), "GroupBox4"),
                         form::column({mmComment}, {QMargins(4, 2, 4, 4)}));
    // The item order is what koeffOfIndex and setKoefIndex map to -1, 0 and 1.
    cbKoef = combo("cbKoef",
                   {QStringLiteral("Расчет с контрагентом"), QStringLiteral("Прибыль"), QStringLiteral("Затрата")});
    cbKoef->installEventFilter(this);
    cbFormal = combo("cbFormal");
    cbFunc = combo("cbFunc");
    auto *distribution = new QFormLayout;
    distribution->setContentsMargins(0, 0, 0, 0);
    distribution->addRow(QStringLiteral("Суть операции"), cbKoef);
    distribution->addRow(QStringLiteral("Формальное распр."), cbFormal);
    distribution->addRow(QStringLiteral("Функциональное распр."), cbFunc);
    pnlDistrib = form::on(form::named(new QWidget, "pnlDistrib"), distribution);
    fExtDataVal = form::named(new TfExtDataValLC(this), "fExtDataVal");
    pnlDistribExt = form::on(form::named(new QWidget, "pnlDistribExt"), form::row({{pnlDistrib, 1}, {fExtDataVal, 1}}));
    splLower = form::splitter(Qt::Vertical, "splLower", {GroupBox4, pnlDistribExt});
    pnlLower = form::on(form::named(new QWidget, "pnlLower"), form::column({splLower}));

    // The goods box alone takes the spare height of the upper part.
    QWidget *upper = form::on(new QWidget, form::column({pnlTop, {gbWare, 1}, pnlCurrency, gbDocument}));
    splMain = form::splitter(Qt::Vertical, "splMain", {upper, pnlLower});
    // When the frame grows, the upper part takes the extra height and the lower panel keeps its
    // size.
    splMain->setStretchFactor(0, 1);
    splMain->setStretchFactor(1, 0);
    tsData = form::on(form::named(new QWidget, "tsData"), form::column({splMain}, {QMargins(4, 4, 4, 4)}));

    // Second page.
    edCreatorFIO = readOnlyEdit(this, "edCreatorFIO");
    edDateLocal = readOnlyEdit(this, "edDateLocal");
    edCreatorFIO->setMaximumWidth(400);
    edDateLocal->setMaximumWidth(160);
    auto *info = new QFormLayout;
    info->addRow(QStringLiteral("Ввел сотрудник"), edCreatorFIO);
    info->addRow(QStringLiteral("Дата ввода"), edDateLocal);
    tsInfo = form::on(form::named(new QWidget, "tsInfo"), info);

    PageControl1 = form::named(new QTabWidget(this), "PageControl1");
    PageControl1->addTab(tsData, QStringLiteral("Данные"));
    PageControl1->addTab(tsInfo, QStringLiteral("Доп. информация"));
    form::on(this, form::column({PageControl1}));
}

void TfOperLCWare::connectControls()
{
    connect(btnSrc, &QToolButton::clicked, this, [this] { runGuarded([this] { ChooseOwnObject(); }); });
    connect(btnRepr, &QToolButton::clicked, this, [this] { runGuarded([this] { ChooseOtherObject(); }); });
    // m_loading stops this during Load, where setting the direction from the record must not edit
    // and post the record before the rules prepare it; item 0 writes true, item 1 false, no item
    // null.
    connect(cbOperTypeIn, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_loading || !cdsOper.isActive() || cdsOper.isEmpty())
            return;
        // The goods choice reads the direction from the record.
        cdsOper.edit();
        cdsOper.setValue(u"OperTypeIn", index < 0 ? Value::null() : Value(index == 0));
        cdsOper.post();
        UpdateHighlight();
    });
    connect(cbKoef, &QComboBox::currentIndexChanged, this, [this] {
        // The distribution lists open only once the record has a business and "Суть операции" is
        // other than item 0, "Расчет с контрагентом".
        const bool lists =
            !cdsOper.isEmpty() && !cdsOper.value(u"id_business").isNullOrEmpty() && cbKoef->currentIndex() > 0;
        cbFormal->setEnabled(lists);
        cbFunc->setEnabled(lists);
        UpdateHighlight();
    });
    connect(cbOtherCurrency, &QCheckBox::toggled, this, [this] { applyOtherCurrency(); });
    connect(fCurOper, &TfCurSelector::currencyChanged, this, [this] { UpdateHighlight(); });
    for (QLineEdit *e : {edImp_PayBasic, edAccInv_PayAssignment, edContract})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateHighlight(); });
    // The lists stay disabled until a business and a non-zero "Суть операции" enable them; the
    // offset currency stays disabled because "Зачесть в другой валюте" starts unchecked.
    cbFormal->setEnabled(false);
    cbFunc->setEnabled(false);
    DisableTree(fCurSys);
}

QString TfOperLCWare::heightsKey() const
{
    // Each dialog class keeps its own heights: with the default owner class the name passed to
    // regKey is "2TfOperLCWareTWareOperLC".
    return regKey(QStringLiteral("2TfOperLCWare") + m_ownerClass);
}

QString TfOperLCWare::gridKey() const
{
    // The grid layout key follows the object name of the owning form when GetOwnerForm finds one,
    // otherwise the owner class.
    QWidget *owner = GetOwnerForm(parentWidget());
    const QString form = owner ? owner->objectName() : m_ownerClass;
    return regKey(form + QStringLiteral("\\TfOperLCWare"));
}

void TfOperLCWare::restoreLayout()
{
    RestoreGridEhLayout(fWareLines->grdOperWare, gridKey());
    const QString key = heightsKey();
    // A stored value replaces the -1 default only when present; the heights are applied later, in
    // showEvent.
    if (const auto h = registry().readInteger(key, kLowerHeight))
        m_lowerHeight = *h;
    if (const auto h = registry().readInteger(key, kCommentHeight))
        m_commentHeight = *h;
}

void TfOperLCWare::saveLayout()
{
    SaveGridEhLayout(fWareLines->grdOperWare, gridKey());
    const QString key = heightsKey();
    // Once the frame has been shown, the current heights replace the stored ones; a frame never
    // shown writes back what it read.
    if (m_sized) {
        m_lowerHeight = pnlLower->height();
        // With the distribution hidden, the comment fills the whole lower panel, so its height
        // then says nothing about the split and is neither read nor written.
        if (pnlDistribExt->isVisibleTo(pnlLower))
            m_commentHeight = GroupBox4->height();
    }
    // -1 means no height is known, and nothing is written for it.
    if (m_lowerHeight > 0)
        registry().writeInteger(key, kLowerHeight, m_lowerHeight);
    if (m_commentHeight > 0 && pnlDistribExt->isVisibleTo(pnlLower))
        registry().writeInteger(key, kCommentHeight, m_commentHeight);
    registry().flush();
}

void TfOperLCWare::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_sized)
        return;
    m_sized = true;
    // The stored heights apply once the splitters know their own.
    const int total = splMain->height();
    const int minComment = GroupBox4->minimumSizeHint().height();
    const int lower =
        qBound(minComment, m_lowerHeight > 0 ? m_lowerHeight : kDefaultLowerHeight, qMax(minComment, total - 200));
    splMain->setSizes({qMax(0, total - lower), lower});
    // With the distribution hidden, splLower is left alone and the comment fills the panel.
    if (pnlDistribExt->isVisibleTo(pnlLower)) {
        const int comment = qMax(minComment, m_commentHeight > 0 ? m_commentHeight : kCommentTopHeight);
        splLower->setSizes({comment, qMax(0, lower - comment)});
    }
}

bool TfOperLCWare::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in "Суть операции" resets it to item 0, which through its signal disables both lists;
    // returning true consumes the key, so neither the combo nor its parents handle it.
    if (watched == cbKoef && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cbKoef->setCurrentIndex(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfOperLCWare::distributionShown() const
{
    // isVisibleTo reads the panel's own visibility flag, so the answer holds even before the frame
    // itself is shown.
    return pnlDistribExt->isVisibleTo(pnlLower);
}

void TfOperLCWare::showDistribution(bool on)
{
    const bool was = distributionShown();
    pnlDistribExt->setVisible(on);
    // The comment comes back to the top of the panel at its minimum height.
    if (on && !was && m_sized) {
        const int total = pnlLower->height();
        const int comment = qMax(kCommentTopHeight, GroupBox4->minimumSizeHint().height());
        splLower->setSizes({comment, qMax(0, total - comment)});
    }
}

void TfOperLCWare::updateBusinessPanels(const Value &business)
{
    // The right is checked for the given business, and the extra values are loaded for the current
    // m_number.
    showDistribution(CurrentSession()->HasRight(RightExtData, business));
    fExtDataVal->LoadExtData(Value(m_number), business);
}

void TfOperLCWare::setKoefIndex(const Value &koeff)
{
    // -1 selects item 2, 1 item 1, and null or any other value item 0.
    const qint64 k = koeff.isNullOrEmpty() ? 0 : koeff.toInt();
    cbKoef->setCurrentIndex(k == -1 ? 2 : k == 1 ? 1 : 0);
}

void TfOperLCWare::fillLookup(QComboBox *combo, ClientDataSet &ds, const QString &idField, const Value &current)
{
    // Blocking the combo keeps clearing and filling from firing its signals.
    const QSignalBlocker block(combo);
    combo->clear();
    if (!ds.isActive())
        return;
    const int id = ds.fieldIndex(idField);
    const int name = ds.fieldIndex(u"Name");
    for (int r = 0; r < ds.recordCount(); ++r)
        combo->addItem(ds.valueAt(r, name).toString(), ds.valueAt(r, id).toInt());
    // An id not in the list makes findData return -1, so the combo shows no item and
    // UpdateHighlight colours it when enabled.
    combo->setCurrentIndex(current.isNullOrEmpty() ? -1 : combo->findData(current.toInt()));
}

void TfOperLCWare::fillDistribution(const Value &business)
{
    // Each dataset is reopened with the new business, so the lists hold only that business's
    // entries.
    for (ClientDataSet *ds : {&cdsFormal, &cdsFunc}) {
        ds->close();
        ds->setParamValue(QStringLiteral("@id_Bsn"), business);
        ds->open();
    }
    fillLookup(cbFormal, cdsFormal, QStringLiteral("id_FormalDistrib"), cdsOper.value(u"id_FormalDistrib"));
    fillLookup(cbFunc, cdsFunc, QStringLiteral("id_FuncDistrib"), cdsOper.value(u"id_FuncDistrib"));
    // Unlike the cbKoef signal, this checks only "Суть операции", because a business has just been
    // given.
    const bool lists = cbKoef->currentIndex() > 0;
    cbFormal->setEnabled(lists);
    cbFunc->setEnabled(lists);
}

void TfOperLCWare::showRecord()
{
    const auto text = [this](QStringView field) {
        const Value v = cdsOper.value(field);
        return v.isNullOrEmpty() ? QString() : v.toString();
    };
    // The document edits' textChanged would recolour on each field; blocking them leaves one
    // UpdateHighlight to the caller.
    const QSignalBlocker b1(edImp_PayBasic), b2(edAccInv_PayAssignment), b3(edContract);
    edCorrect->setText(cdsOper.value(u"Correct").toBool() ? QStringLiteral("Да") : QStringLiteral("Нет"));
    edSrcName->setText(text(u"SrcName"));
    edBusinessName->setText(text(u"BusinessName"));
    edReprName->setText(text(u"ReprName"));
    edContrAgentName->setText(text(u"ContrAgentName"));
    edImp_PayBasic->setText(text(u"Imp_PayBasic"));
    edAccInv_PayAssignment->setText(text(u"AccInv_PayAssignment"));
    edContract->setText(text(u"Contract"));
    mmComment->setPlainText(text(u"OpComment"));
    edCreatorFIO->setText(text(u"CreatorFIO"));
    edDateLocal->setText(cdsOper.value(u"DateLocal").isNullOrEmpty() ? QString() : cdsOper.displayText(u"DateLocal"));
    // Moving the cursor to 0 shows the start of long read-only values.
    for (QLineEdit *e : {edSrcName, edBusinessName, edReprName, edContrAgentName, edCreatorFIO, edDateLocal})
        e->setCursorPosition(0);
}

void TfOperLCWare::applyOtherCurrency()
{
    if (cbOtherCurrency->isChecked())
        EnableTree(fCurSys);
    else
        DisableTree(fCurSys);
    UpdateHighlight();
    // The total that counts is the bold one.
    const bool other = cbOtherCurrency->isChecked();
    // The bold footer marks the total that counts: SummOper2 in the operation currency, SummSys
    // when settled in another.
    for (const auto &[field, bold] : {std::pair{u"SummOper2", !other}, std::pair{u"SummSys", other}}) {
        if (DataGridColumn *c = fWareLines->grdOperWare->findColumnByField(field)) {
            GridFooter footer = c->footer();
            footer.bold = bold;
            c->setFooter(footer);
        }
    }
    // Grey columns and red frames follow the settlement currency.
    fWareLines->grdOperWare->update();
    fWareLines->grdOperWare->updateFooters();
}

void TfOperLCWare::Load(int number, bool readOnly, bool correction, bool copy, bool mirror, bool reserve)
{
    // m_loading is true for the whole call and restored on return, exceptions included.
    const QScopedValueRollback loading(m_loading, true);
    m_number = number;
    m_readOnly = readOnly;
    m_mirror = mirror;
    m_reserve = reserve;
    // A new operation starts uncoloured; ValidateAndConfirm turns the highlight on.
    m_highlight = number != NewRecordId;
    pnlTop->setEnabled(!readOnly);
    pnlCurrency->setEnabled(!readOnly);
    gbDocument->setEnabled(!readOnly);
    fWareLines->setReadOnly(readOnly);

    OpenLCOper(cdsOper, number, mirror);
    if (Field *f = cdsOper.findField(u"DateLocal"))
        f->setDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
    const Value business = cdsOper.value(u"id_business");
    if (number == NewRecordId) {
        cbOperTypeIn->setCurrentIndex(-1);
        {
            // The checkbox is set with its signal blocked, and applyOtherCurrency then runs once
            // explicitly.
            const QSignalBlocker block(cbOtherCurrency);
            cbOtherCurrency->setChecked(false);
        }
        applyOtherCurrency();
        cbKoef->setCurrentIndex(0);
    } else if (!cdsOper.isEmpty()) {
        // Currencies of the business are loaded before SetCurrency, so the stored ids can be
        // found.
        fCurOper->LoadCurrencies(int(business.toInt()));
        fCurSys->LoadCurrencies(int(business.toInt()));
        fCurOper->SetCurrency(cdsOper.value(u"Id_CurrencyOper"));
        fCurSys->SetCurrency(cdsOper.value(u"Id_CurrencySys"));
        // "Суть операции" is set before fillDistribution, which enables the lists from it.
        setKoefIndex(cdsOper.value(u"Koeff"));
        fillDistribution(business);
        // A true OperTypeIn selects item 0 "Приходная операция", anything else item 1.
        cbOperTypeIn->setCurrentIndex(cdsOper.value(u"OperTypeIn").toBool() ? 0 : 1);
        {
            const QSignalBlocker block(cbOtherCurrency);
            cbOtherCurrency->setChecked(!cdsOper.value(u"Id_CurrencySys").isNullOrEmpty());
        }
        applyOtherCurrency();
    }
    // The rules adjust the record for correction, copy and reserve mode; the number and kind they
    // return replace the loaded ones only after the lines are opened.
    const WareOperLoad load = WareOperRules::prepareRecord(cdsOper, number, WareOperMode{correction, copy, reserve},
                                                           CurrentSession()->id_User);
    // Lines are opened under the loaded number, so for a copy CopyLinesAsNew below turns the
    // source lines into new ones.
    fWareLines->OpenLines(Value(number));
    updateBusinessPanels(business);
    m_number = load.number;
    m_kindToWrite = load.kindToWrite;
    if (load.copyLines) {
        fWareLines->CopyLinesAsNew();
        fExtDataVal->CopyAsNew();
    }
    // A reserve record gets direction item 1 "Расходная операция" with the combo locked.
    cbOperTypeIn->setEnabled(!load.reserveRecord);
    if (load.reserveRecord)
        cbOperTypeIn->setCurrentIndex(1);
    showRecord();
    UpdateHighlight();
}

void TfOperLCWare::ChooseOwnObject()
{
    if (!cdsOper.isActive() || cdsOper.isEmpty())
        return;
    TSelectedObj sel = WareOperRules::currentOwnObject(cdsOper);
    // sel starts from the record's current own object; a cancelled choice leaves everything
    // unchanged.
    if (!chooseOwn(Value::null(), WareOperRules::ownObjectKinds(m_reserve), sel))
        return;
    // Goods belong to the business of the own object.
    if (WareOperRules::applyOwnObject(cdsOper, sel))
        fWareLines->OpenLines(Value(NewRecordId));

    const int business = int(sel.id_business.toInt());
    // Currencies, distribution lists and business panels are all reloaded for the business of the
    // chosen object.
    fCurOper->LoadCurrencies(business);
    fCurSys->LoadCurrencies(business);
    fillDistribution(sel.id_business);
    showRecord();
    UpdateHighlight();
    updateBusinessPanels(sel.id_business);
}

void TfOperLCWare::ChooseOtherObject()
{
    if (!cdsOper.isActive() || cdsOper.isEmpty())
        return;
    const Value business = cdsOper.value(u"id_business");
    if (business.isNullOrEmpty()) {
        // Other objects are chosen within the business of the own object.
        showErrorBox(QStringLiteral("Не введен склад"), QStringLiteral("Сначала выберите склад"));
        btnSrc->setFocus();
        return;
    }
    TSelectedObj sel = WareOperRules::currentOtherObject(cdsOper);
    // Which kinds of other object may be chosen depends on reserve mode and on whether the own
    // object is a warehouse.
    const bool ownIsWarehouse = !cdsOper.value(u"id_Warehouse").isNullOrEmpty();
    if (!chooseOther(business, WareOperRules::otherObjectKinds(m_reserve, ownIsWarehouse), sel))
        return;
    WareOperRules::applyOtherObject(cdsOper, sel);
    showRecord();
    UpdateHighlight();
}

// Null and empty text compare equal, so an untouched field is not set again; empty text is stored
// as null.
void TfOperLCWare::writeText(const QString &field, const QString &text)
{
    const Value cur = cdsOper.value(field);
    const QString was = cur.isNullOrEmpty() ? QString() : cur.toString();
    if (was == text)
        return;
    cdsOper.setValue(field, text.isEmpty() ? Value::null() : Value(text));
}

void TfOperLCWare::WriteBack()
{
    ClientDataSet &lines = fWareLines->cdsOperWare;
    // checkBrowseMode finishes a pending line edit before the record is written.
    if (lines.isActive())
        lines.checkBrowseMode();
    if (!cdsOper.isEditing())
        cdsOper.edit();
    cdsOper.setValue(u"Id_CurrencyOper", fCurOper->GetCurrencyID());
    cdsOper.setValue(u"CurrencyOperShortName", fCurOper->GetCurrencyName());
    if (cbOtherCurrency->isChecked()) {
        cdsOper.setValue(u"Id_CurrencySys", fCurSys->GetCurrencyID());
        cdsOper.setValue(u"CurrencySysShortName", fCurSys->GetCurrencyName());
    } else {
        cdsOper.setValue(u"Id_CurrencySys", Value::null());
        cdsOper.setValue(u"CurrencySysShortName", Value::null());
    }
    // A zero koeff nulls both distribution ids, so "Расчет с контрагентом" never keeps a
    // distribution.
    const int koeff = koeffOfIndex(cbKoef->currentIndex());
    cdsOper.setValue(u"Koeff", koeff);
    cdsOper.setValue(u"KoeffName", cbKoef->currentText());
    const int type = cbOperTypeIn->currentIndex();
    cdsOper.setValue(u"OperTypeIn", type < 0 ? Value::null() : Value(type == 0));
    if (koeff != 0) {
        // Id and name are set only when they differ from the record, so an unchanged list is not
        // set again.
        const auto lookup = [this](QComboBox *combo, const char16_t *idField, const char16_t *nameField) {
            const Value id = combo->currentIndex() < 0 ? Value::null() : Value(combo->currentData().toLongLong());
            if (Value::compare(id, cdsOper.value(idField)) != 0)
                cdsOper.setValue(idField, id);
            const Value name = combo->currentIndex() < 0 ? Value::null() : Value(combo->currentText());
            if (Value::compare(name, cdsOper.value(nameField)) != 0)
                cdsOper.setValue(nameField, name);
        };
        lookup(cbFormal, u"id_FormalDistrib", u"FormalDistribName");
        lookup(cbFunc, u"id_FuncDistrib", u"FuncDistribName");
    } else {
        cdsOper.setValue(u"id_FormalDistrib", Value::null());
        cdsOper.setValue(u"id_FuncDistrib", Value::null());
    }
    writeText(QStringLiteral("Imp_PayBasic"), edImp_PayBasic->text());
    writeText(QStringLiteral("AccInv_PayAssignment"), edAccInv_PayAssignment->text());
    writeText(QStringLiteral("Contract"), edContract->text());
    writeText(QStringLiteral("OpComment"), mmComment->toPlainText());
    // The post fires afterPost, which recolours the required controls.
    cdsOper.post();
}

void TfOperLCWare::UpdateHighlight()
{
    // Until the highlight is on, controls keep the colours they already have.
    if (!m_highlight)
        return;
    const auto empty = [this](QStringView field) {
        return !cdsOper.isActive() || cdsOper.isEmpty() || isBlank(cdsOper.value(field));
    };
    paintRequired(cbOperTypeIn, cbOperTypeIn->currentIndex() < 0);
    paintRequired(edSrcName, empty(u"SrcName"));
    paintRequired(edReprName, empty(u"ReprName"));
    paintRequired(fCurOper->cbCur, fCurOper->GetCurrencyID().isNull());
    // A disabled list is never coloured, as it cannot be filled.
    for (QComboBox *list : {cbFormal, cbFunc})
        paintRequired(list, list->isEnabled() && list->currentIndex() < 0);
    // One document reference is enough: all three fields are coloured only while every one is
    // empty.
    const bool noDocument =
        edImp_PayBasic->text().isEmpty() && edAccInv_PayAssignment->text().isEmpty() && edContract->text().isEmpty();
    for (QLineEdit *e : {edImp_PayBasic, edAccInv_PayAssignment, edContract})
        paintRequired(e, noDocument);
}

QWidget *TfOperLCWare::controlOf(const WareOperCheck &check)
{
    switch (check.focus) {
    case WareOperControl::Direction: return cbOperTypeIn;
    case WareOperControl::OwnObject: return btnSrc;
    case WareOperControl::OtherObject: return btnRepr;
    case WareOperControl::Lines: return fWareLines;
    case WareOperControl::OperCurrency: return fCurOper->cbCur;
    case WareOperControl::LineOffsetSum: return fWareLines->grdOperWare;
    case WareOperControl::OffsetCurrency: return fCurSys->cbCur;
    }
    return nullptr;
}

bool TfOperLCWare::ValidateAndConfirm()
{
    // The highlight is turned on before checking, so a failed check leaves the missing fields
    // coloured.
    m_highlight = true;
    // Writing back first makes the rules check the controls' current values.
    WriteBack();
    UpdateHighlight();

    ClientDataSet &lines = fWareLines->cdsOperWare;
    const bool otherCurrency = cbOtherCurrency->isChecked();
    if (const std::optional<WareOperCheck> failed = WareOperRules::validate(cdsOper, lines, otherCurrency)) {
        if (failed->focus == WareOperControl::LineOffsetSum) {
            lines.setRecNo(failed->line + 1);
            if (DataGridColumn *c = fWareLines->grdOperWare->findColumnByField(u"SummSys"))
                fWareLines->grdOperWare->setCurrentColumn(c->index());
        }
        messages().message(WareOperRules::checkMessage(*failed));
        controlOf(*failed)->setFocus();
        return false;
    }

    // Written again, so the change list compares the final values.
    WriteBack();
    if (m_number == NewRecordId)
        return true;
    const std::optional<MessageRequest> question =
        WareOperRules::confirmChanges(WareOperRules::describeChanges(cdsOper, lines, otherCurrency));
    // A null question means there is nothing to confirm, and the operation is accepted.
    return !question || ask(*question);
}

bool TfOperLCWare::HasChanges()
{
    if (m_number == NewRecordId)
        return true;
    // Writing back first lets edits still only in the controls count as changes.
    WriteBack();
    const ClientDataSet &lines = fWareLines->cdsOperWare;
    return cdsOper.changeCount() > 0 || (lines.isActive() && lines.changeCount() > 0) || fExtDataVal->HasChanges();
}

bool TfOperLCWare::Save()
{
    ClientDataSet &lines = fWareLines->cdsOperWare;
    // Without another currency, every line holding a SummSys value is cleared before saving.
    if (!cbOtherCurrency->isChecked() && lines.isActive() && !lines.isEmpty()) {
        // Offset sums belong only to operations settled in another currency.
        lines.checkBrowseMode();
        const Bookmark here = lines.bookmark();
        const int summSys = lines.fieldIndex(u"SummSys");
        // Controls stay quiet while the loop moves through the lines, and the bookmark puts the
        // cursor back afterwards.
        const ControlsDisabler quiet(lines);
        for (int r = 0; r < lines.recordCount(); ++r) {
            if (lines.valueAt(r, summSys).isNullOrEmpty())
                continue;
            lines.setRecNo(r + 1);
            lines.edit();
            lines.setValue(u"SummSys", Value::null());
            lines.post();
        }
        lines.gotoBookmark(here);
    }
    if (!HasChanges())
        return true;
    if (!SaveLCOper(m_number, cdsOper, &lines, &fExtDataVal->cdsExtData))
        return false;
    // Only after a successful save is the extra values' change log merged, so their HasChanges
    // then reports nothing; a failed save keeps it.
    fExtDataVal->cdsExtData.mergeChangeLog();
    return true;
}

} // namespace vl
