#include "frOperLCWare.h"

#include "frOperWareLines.h"
#include "uLCOperEng.h"
#include "wareoperrules.h"

#include "app/uDM.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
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

const QString kLowerHeight = QStringLiteral("fExtDataVal1Height5");
const QString kCommentHeight = QStringLiteral("GroupBox4Height5");
constexpr int kCommentMinHeight = 40; // of the memo
constexpr int kCommentTopHeight = 10;  // put at the top of the panel: raised to its minimum
constexpr int kDefaultLowerHeight = 170;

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
    return index == 1 ? 1 : index == 2 ? -1 : 0;
}

} // namespace

TfOperLCWare::TfOperLCWare(QWidget *parent, const QString &ownerClass) : QWidget(parent), m_ownerClass(ownerClass)
{
    setObjectName(QStringLiteral("TfOperLCWare"));
    Q_ASSERT(DM);
    SetupLCOper(cdsOper);
    for (auto [ds, provider] : {std::pair{&cdsFormal, "dsFormal"}, std::pair{&cdsFunc, "dsFunc"}}) {
        ds->setConnection(&DM->rsCA());
        ds->setProviderName(QString::fromLatin1(provider));
        ds->addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
        ds->addParam(QStringLiteral("@id_Bsn"));
    }
    cdsOper.afterPost = [this](ClientDataSet &) { UpdateHighlight(); };

    chooseOwn = [](const Value &, quint16 kinds, TSelectedObj &sel) {
        return SelectLCObject(Value::null(), sel, Value(0), true, Value::null(), kinds);
    };
    chooseOther = [](const Value &business, quint16 kinds, TSelectedObj &sel) {
        return SelectLCObjectInBsn(int(business.toInt()), sel, Value(0), true, -1, kinds);
    };

    buildUi();
    restoreLayout();
    if (!DM->HasRight(RightExtData))
        showDistribution(false);
}

TfOperLCWare::~TfOperLCWare()
{
    try {
        saveLayout();
    } catch (const std::exception &) {
        // A layout that cannot be kept costs the user nothing but a resize next time.
    }
}

QColor TfOperLCWare::requiredColor()
{
    return QColor(0xFF, 0xFF, 0x9F);
}

bool TfOperLCWare::isMarkedRequired(const QWidget *control)
{
    return control->palette().color(QPalette::Base) == requiredColor();
}

void TfOperLCWare::buildUi()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsData = new QWidget;
    tsData->setObjectName(QStringLiteral("tsData"));
    tsInfo = new QWidget;
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    PageControl1->addTab(tsData, QStringLiteral("Данные"));
    PageControl1->addTab(tsInfo, QStringLiteral("Доп. информация"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(PageControl1);

    // Top panel: direction, correction, own and other object.
    pnlTop = new QWidget;
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *top = new QGridLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    cbOperTypeIn = new QComboBox(pnlTop);
    cbOperTypeIn->setObjectName(QStringLiteral("cbOperTypeIn"));
    cbOperTypeIn->addItems({QStringLiteral("Приходная операция"), QStringLiteral("Расходная операция")});
    cbOperTypeIn->setCurrentIndex(-1);
    edCorrect = readOnlyEdit(pnlTop, "edCorrect");
    edSrcName = readOnlyEdit(pnlTop, "edSrcName");
    btnSrc = ellipsisButton(pnlTop, "btnSrc");
    edBusinessName = readOnlyEdit(pnlTop, "edBusinessName");
    edReprName = readOnlyEdit(pnlTop, "edReprName");
    btnRepr = ellipsisButton(pnlTop, "btnRepr");
    edContrAgentName = readOnlyEdit(pnlTop, "edContrAgentName");
    const auto label = [](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    const auto withButton = [](QLineEdit *edit, QToolButton *button) {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(edit, 1);
        h->addWidget(button);
        return w;
    };
    top->addWidget(label(QStringLiteral("Приход/Расход"), cbOperTypeIn), 0, 0);
    top->addWidget(cbOperTypeIn, 0, 1);
    top->addWidget(label(QStringLiteral("Коррекционная"), edCorrect), 0, 2);
    top->addWidget(edCorrect, 0, 3);
    top->addWidget(label(QStringLiteral("Свой объект"), edSrcName), 1, 0);
    top->addWidget(withButton(edSrcName, btnSrc), 1, 1);
    top->addWidget(label(QStringLiteral("Бизнес"), edBusinessName), 1, 2);
    top->addWidget(edBusinessName, 1, 3);
    top->addWidget(label(QStringLiteral("Чужой объект"), edReprName), 2, 0);
    top->addWidget(withButton(edReprName, btnRepr), 2, 1);
    top->addWidget(label(QStringLiteral("Контрагент"), edContrAgentName), 2, 2);
    top->addWidget(edContrAgentName, 2, 3);
    top->setColumnStretch(1, 3);
    top->setColumnStretch(3, 2);
    edCorrect->setMaximumWidth(60);

    // Goods.
    gbWare = new QGroupBox(QStringLiteral("Товары"));
    gbWare->setObjectName(QStringLiteral("gbWare"));
    fWareLines = new TfOperWareLines(gbWare);
    fWareLines->setOperation(&cdsOper);
    fWareLines->setFocusControls(cbOperTypeIn, btnSrc, btnRepr);
    fWareLines->otherCurrency = [this] { return cbOtherCurrency->isChecked(); };
    fWareLines->grdOperWare->setMinimumHeight(150); // the goods are the heart of the operation
    auto *wareLayout = new QVBoxLayout(gbWare);
    wareLayout->setContentsMargins(4, 4, 4, 4);
    wareLayout->addWidget(fWareLines);

    // Currencies.
    pnlCurrency = new QWidget;
    pnlCurrency->setObjectName(QStringLiteral("pnlCurrency"));
    cbOtherCurrency = new QCheckBox(QStringLiteral("Зачесть в другой валюте"), pnlCurrency);
    cbOtherCurrency->setObjectName(QStringLiteral("cbOtherCurrency"));
    fCurOper = new TfCurSelector(pnlCurrency);
    fCurOper->setObjectName(QStringLiteral("fCurOper"));
    fCurSys = new TfCurSelector(pnlCurrency);
    fCurSys->setObjectName(QStringLiteral("fCurSys"));
    fCurSys->lbCur->setText(QStringLiteral("Зачетная валюта"));
    auto *cur = new QHBoxLayout(pnlCurrency);
    cur->setContentsMargins(0, 0, 0, 0);
    cur->addWidget(fCurOper, 1);
    cur->addSpacing(12);
    cur->addWidget(cbOtherCurrency);
    cur->addWidget(fCurSys, 1);

    // Documents.
    gbDocument = new QGroupBox(QStringLiteral(" Документ: "));
    gbDocument->setObjectName(QStringLiteral("gbDocument"));
    edImp_PayBasic = new QLineEdit(gbDocument);
    edImp_PayBasic->setObjectName(QStringLiteral("edImp_PayBasic"));
    edAccInv_PayAssignment = new QLineEdit(gbDocument);
    edAccInv_PayAssignment->setObjectName(QStringLiteral("edAccInv_PayAssignment"));
    edContract = new QLineEdit(gbDocument);
    edContract->setObjectName(QStringLiteral("edContract"));
    for (QLineEdit *e : {edImp_PayBasic, edAccInv_PayAssignment, edContract})
        e->setMaxLength(1000);
    auto *doc = new QGridLayout(gbDocument);
    doc->setContentsMargins(6, 4, 6, 4);
    doc->addWidget(label(QStringLiteral("Осн. платежа/накладная"), edImp_PayBasic), 0, 0);
    doc->addWidget(label(QStringLiteral("Пл. поручение/Счет фактура"), edAccInv_PayAssignment), 0, 1);
    doc->addWidget(label(QStringLiteral("Договор"), edContract), 0, 2);
    doc->addWidget(edImp_PayBasic, 1, 0);
    doc->addWidget(edAccInv_PayAssignment, 1, 1);
    doc->addWidget(edContract, 1, 2);

    auto *upper = new QWidget;
    auto *up = new QVBoxLayout(upper);
    up->setContentsMargins(0, 0, 0, 0);
    up->addWidget(pnlTop);
    up->addWidget(gbWare, 1);
    up->addWidget(pnlCurrency);
    up->addWidget(gbDocument);

    // Lower panel: the comment above the distribution and the extra values.
    pnlLower = new QWidget;
    pnlLower->setObjectName(QStringLiteral("pnlLower"));
    GroupBox4 = new QGroupBox(QStringLiteral("Комментарий"));
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    mmComment = new QPlainTextEdit(GroupBox4);
    mmComment->setObjectName(QStringLiteral("mmComment"));
    mmComment->setMinimumHeight(kCommentMinHeight);
    auto *comment = new QVBoxLayout(GroupBox4);
    comment->setContentsMargins(4, 2, 4, 4);
    comment->addWidget(mmComment);

    pnlDistribExt = new QWidget;
    pnlDistribExt->setObjectName(QStringLiteral("pnlDistribExt"));
    pnlDistrib = new QWidget(pnlDistribExt);
    pnlDistrib->setObjectName(QStringLiteral("pnlDistrib"));
    cbKoef = new QComboBox(pnlDistrib);
    cbKoef->setObjectName(QStringLiteral("cbKoef"));
    cbKoef->addItems({QStringLiteral("Расчет с контрагентом"), QStringLiteral("Прибыль"), QStringLiteral("Затрата")});
    cbKoef->installEventFilter(this);
    cbFormal = new QComboBox(pnlDistrib);
    cbFormal->setObjectName(QStringLiteral("cbFormal"));
    cbFunc = new QComboBox(pnlDistrib);
    cbFunc->setObjectName(QStringLiteral("cbFunc"));
    auto *dist = new QFormLayout(pnlDistrib);
    dist->setContentsMargins(0, 0, 0, 0);
    dist->addRow(QStringLiteral("Суть операции"), cbKoef);
    dist->addRow(QStringLiteral("Формальное распр."), cbFormal);
    dist->addRow(QStringLiteral("Функциональное распр."), cbFunc);
    fExtDataVal = new QWidget(pnlDistribExt);
    fExtDataVal->setObjectName(QStringLiteral("fExtDataVal"));
    auto *de = new QHBoxLayout(pnlDistribExt);
    de->setContentsMargins(0, 0, 0, 0);
    de->addWidget(pnlDistrib, 1);
    de->addWidget(fExtDataVal, 1);

    splLower = new QSplitter(Qt::Vertical, pnlLower);
    splLower->setObjectName(QStringLiteral("splLower"));
    splLower->setChildrenCollapsible(false);
    splLower->addWidget(GroupBox4);
    splLower->addWidget(pnlDistribExt);
    auto *low = new QVBoxLayout(pnlLower);
    low->setContentsMargins(0, 0, 0, 0);
    low->addWidget(splLower);

    splMain = new QSplitter(Qt::Vertical, tsData);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(upper);
    splMain->addWidget(pnlLower);
    splMain->setStretchFactor(0, 1);
    splMain->setStretchFactor(1, 0);
    auto *dataLayout = new QVBoxLayout(tsData);
    dataLayout->setContentsMargins(4, 4, 4, 4);
    dataLayout->addWidget(splMain);

    // Second page.
    edCreatorFIO = readOnlyEdit(tsInfo, "edCreatorFIO");
    edDateLocal = readOnlyEdit(tsInfo, "edDateLocal");
    edCreatorFIO->setMaximumWidth(400);
    edDateLocal->setMaximumWidth(160);
    auto *info = new QFormLayout(tsInfo);
    info->addRow(QStringLiteral("Ввел сотрудник"), edCreatorFIO);
    info->addRow(QStringLiteral("Дата ввода"), edDateLocal);

    connect(btnSrc, &QToolButton::clicked, this, [this] { runGuarded([this] { ChooseOwnObject(); }); });
    connect(btnRepr, &QToolButton::clicked, this, [this] { runGuarded([this] { ChooseOtherObject(); }); });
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
        const bool lists = !cdsOper.isEmpty() && !cdsOper.value(u"id_business").isNullOrEmpty()
                           && cbKoef->currentIndex() > 0;
        cbFormal->setEnabled(lists);
        cbFunc->setEnabled(lists);
        UpdateHighlight();
    });
    connect(cbOtherCurrency, &QCheckBox::toggled, this, [this] { applyOtherCurrency(); });
    connect(fCurOper, &TfCurSelector::currencyChanged, this, [this] { UpdateHighlight(); });
    for (QLineEdit *e : {edImp_PayBasic, edAccInv_PayAssignment, edContract})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateHighlight(); });
    cbFormal->setEnabled(false);
    cbFunc->setEnabled(false);
    DisableTree(fCurSys);
}

QString TfOperLCWare::heightsKey() const
{
    return regKey(QStringLiteral("2TfOperLCWare") + m_ownerClass);
}

QString TfOperLCWare::gridKey() const
{
    QWidget *owner = GetOwnerForm(parentWidget());
    const QString form = owner ? owner->objectName() : m_ownerClass;
    return regKey(form + QStringLiteral("\\TfOperLCWare"));
}

void TfOperLCWare::restoreLayout()
{
    RestoreGridEhLayout(fWareLines->grdOperWare, gridKey());
    const QString key = heightsKey();
    if (const auto h = registry().readInteger(key, kLowerHeight))
        m_lowerHeight = *h;
    if (const auto h = registry().readInteger(key, kCommentHeight))
        m_commentHeight = *h;
}

void TfOperLCWare::saveLayout()
{
    SaveGridEhLayout(fWareLines->grdOperWare, gridKey());
    const QString key = heightsKey();
    if (m_sized) {
        m_lowerHeight = pnlLower->height();
        if (pnlDistribExt->isVisibleTo(pnlLower))
            m_commentHeight = GroupBox4->height();
    }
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
    const int lower = qBound(minComment, m_lowerHeight > 0 ? m_lowerHeight : kDefaultLowerHeight,
                             qMax(minComment, total - 200));
    splMain->setSizes({qMax(0, total - lower), lower});
    if (pnlDistribExt->isVisibleTo(pnlLower)) {
        const int comment = qMax(minComment, m_commentHeight > 0 ? m_commentHeight : kCommentTopHeight);
        splLower->setSizes({comment, qMax(0, lower - comment)});
    }
}

bool TfOperLCWare::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cbKoef && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cbKoef->setCurrentIndex(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfOperLCWare::distributionShown() const
{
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
    showDistribution(DM->HasRight(RightExtData, business));
}

void TfOperLCWare::setKoefIndex(const Value &koeff)
{
    const qint64 k = koeff.isNullOrEmpty() ? 0 : koeff.toInt();
    cbKoef->setCurrentIndex(k == -1 ? 2 : k == 1 ? 1 : 0);
}

void TfOperLCWare::fillLookup(QComboBox *combo, ClientDataSet &ds, const QString &idField, const Value &current)
{
    const QSignalBlocker block(combo);
    combo->clear();
    if (!ds.isActive())
        return;
    const int id = ds.fieldIndex(idField);
    const int name = ds.fieldIndex(u"Name");
    for (int r = 0; r < ds.recordCount(); ++r)
        combo->addItem(ds.valueAt(r, name).toString(), ds.valueAt(r, id).toInt());
    combo->setCurrentIndex(current.isNullOrEmpty() ? -1 : combo->findData(current.toInt()));
}

void TfOperLCWare::fillDistribution(const Value &business)
{
    for (ClientDataSet *ds : {&cdsFormal, &cdsFunc}) {
        ds->close();
        ds->setParamValue(QStringLiteral("@id_Bsn"), business);
        ds->open();
    }
    fillLookup(cbFormal, cdsFormal, QStringLiteral("id_FormalDistrib"), cdsOper.value(u"id_FormalDistrib"));
    fillLookup(cbFunc, cdsFunc, QStringLiteral("id_FuncDistrib"), cdsOper.value(u"id_FuncDistrib"));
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
    const QScopedValueRollback loading(m_loading, true);
    m_number = number;
    m_readOnly = readOnly;
    m_mirror = mirror;
    m_reserve = reserve;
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
            const QSignalBlocker block(cbOtherCurrency);
            cbOtherCurrency->setChecked(false);
        }
        applyOtherCurrency();
        cbKoef->setCurrentIndex(0);
    } else if (!cdsOper.isEmpty()) {
        fCurOper->LoadCurrencies(int(business.toInt()));
        fCurSys->LoadCurrencies(int(business.toInt()));
        fCurOper->SetCurrency(cdsOper.value(u"Id_CurrencyOper"));
        fCurSys->SetCurrency(cdsOper.value(u"Id_CurrencySys"));
        setKoefIndex(cdsOper.value(u"Koeff"));
        fillDistribution(business);
        cbOperTypeIn->setCurrentIndex(cdsOper.value(u"OperTypeIn").toBool() ? 0 : 1);
        {
            const QSignalBlocker block(cbOtherCurrency);
            cbOtherCurrency->setChecked(!cdsOper.value(u"Id_CurrencySys").isNullOrEmpty());
        }
        applyOtherCurrency();
    }
    const WareOperLoad load =
        WareOperRules::prepareRecord(cdsOper, number, WareOperMode{correction, copy, reserve}, DM->id_User);
    fWareLines->OpenLines(Value(number));
    updateBusinessPanels(business);
    m_number = load.number;
    m_kindToWrite = load.kindToWrite;
    if (load.copyLines)
        fWareLines->CopyLinesAsNew();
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
    if (!chooseOwn(Value::null(), WareOperRules::ownObjectKinds(m_reserve), sel))
        return;
    // Goods belong to the business of the own object.
    if (WareOperRules::applyOwnObject(cdsOper, sel))
        fWareLines->OpenLines(Value(NewRecordId));

    const int business = int(sel.id_business.toInt());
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
    const bool ownIsWarehouse = !cdsOper.value(u"id_Warehouse").isNullOrEmpty();
    if (!chooseOther(business, WareOperRules::otherObjectKinds(m_reserve, ownIsWarehouse), sel))
        return;
    WareOperRules::applyOtherObject(cdsOper, sel);
    showRecord();
    UpdateHighlight();
}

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
    const int koeff = koeffOfIndex(cbKoef->currentIndex());
    cdsOper.setValue(u"Koeff", koeff);
    cdsOper.setValue(u"KoeffName", cbKoef->currentText());
    const int type = cbOperTypeIn->currentIndex();
    cdsOper.setValue(u"OperTypeIn", type < 0 ? Value::null() : Value(type == 0));
    if (koeff != 0) {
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
    cdsOper.post();
}

void TfOperLCWare::UpdateHighlight()
{
    if (!m_highlight)
        return;
    const auto empty = [this](QStringView field) {
        return !cdsOper.isActive() || cdsOper.isEmpty() || isBlank(cdsOper.value(field));
    };
    paintRequired(cbOperTypeIn, cbOperTypeIn->currentIndex() < 0);
    paintRequired(edSrcName, empty(u"SrcName"));
    paintRequired(edReprName, empty(u"ReprName"));
    paintRequired(fCurOper->cbCur, fCurOper->GetCurrencyID().isNull());
    for (QComboBox *list : {cbFormal, cbFunc})
        paintRequired(list, list->isEnabled() && list->currentIndex() < 0);
    const bool noDocument = edImp_PayBasic->text().isEmpty() && edAccInv_PayAssignment->text().isEmpty()
                            && edContract->text().isEmpty();
    for (QLineEdit *e : {edImp_PayBasic, edAccInv_PayAssignment, edContract})
        paintRequired(e, noDocument);
}

QWidget *TfOperLCWare::controlOf(const WareOperCheck &check)
{
    switch (check.focus) {
    case WareOperControl::Direction:
        return cbOperTypeIn;
    case WareOperControl::OwnObject:
        return btnSrc;
    case WareOperControl::OtherObject:
        return btnRepr;
    case WareOperControl::Lines:
        return fWareLines;
    case WareOperControl::OperCurrency:
        return fCurOper->cbCur;
    case WareOperControl::LineOffsetSum:
        return fWareLines->grdOperWare;
    case WareOperControl::OffsetCurrency:
        return fCurSys->cbCur;
    }
    return nullptr;
}

bool TfOperLCWare::ValidateAndConfirm()
{
    m_highlight = true;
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

    WriteBack();
    if (m_number == NewRecordId)
        return true;
    const std::optional<MessageRequest> question =
        WareOperRules::confirmChanges(WareOperRules::describeChanges(cdsOper, lines, otherCurrency));
    return !question || ask(*question);
}

bool TfOperLCWare::HasChanges()
{
    if (m_number == NewRecordId)
        return true;
    WriteBack();
    const ClientDataSet &lines = fWareLines->cdsOperWare;
    return cdsOper.changeCount() > 0 || (lines.isActive() && lines.changeCount() > 0);
}

bool TfOperLCWare::Save()
{
    ClientDataSet &lines = fWareLines->cdsOperWare;
    if (!cbOtherCurrency->isChecked() && lines.isActive() && !lines.isEmpty()) {
        // Offset sums belong only to operations settled in another currency.
        lines.checkBrowseMode();
        const Bookmark here = lines.bookmark();
        const int summSys = lines.fieldIndex(u"SummSys");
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
    return SaveLCOper(m_number, cdsOper, &lines, nullptr);
}

} // namespace vl
