#include "uInvMain.h"

#include "frInvRaw.h"
#include "frInvTime.h"
#include "invlistrules.h"
#include "invrows.h"
#include "invsections.h"

#include "common/session.h"
#include "common/calcedit.h"
#include "common/datagrid.h"
#include "common/dateedit.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/waitcursor.h"
#include "gridtools/foMyFuncEhExcel.h"

#include "codes.h"
#include "convert.h"
#include "duration.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

constexpr int kCommentLength = 1000;

enum Page { PageTime, PageRaw, PagePrev, PageComment, PageReport };

// What the header holds of each section, shown on the preliminary page until the cost model
// computes its sheet there.
struct SectionFigure {
    const char16_t *label;
    const char16_t *prefix;
    const char16_t *suffix;
    bool duration;
};
const SectionFigure kSectionFigures[] = {
    {u"Стоимость часа работы", u"Time_", u"Price", false},
    {u"Выпуск", u"Raw_", u"Amount", false},
    {u"Ст-ть сырья и материалов", u"Raw_", u"2", false},
    {u"Ст-ть среднестат. затрат", u"Raw_", u"PriceStat", false},
    {u"Время работы участка (часов)", u"Time_", u"_Time", true},
    {u"Время наладки (часов)", u"Time_", u"_Tuning", true},
    {u"Время монтажа клише (часов)", u"Time_", u"Delta", true},
    {u"Время по плану (часов)", u"Time_", u"1", true},
    {u"Время по факту (часов)", u"Time_", u"2", true},
};

const std::pair<const char16_t *, const char16_t *> kOrderFigures[] = {
    {u"Количество план.", u"Amount1"},
    {u"Количество факт.", u"Amount2"},
    {u"Себестоимость предварительная", u"Inv1"},
    {u"Себестоимость фактическая", u"Inv2"},
    {u"Себестоимость единицы продукции", u"Price"},
    {u"Себестоимость клише предварительная", u"Klishe_Inv1"},
    {u"Себестоимость клише фактическая", u"Klishe_Inv2"},
    {u"Стоимость клише", u"Klishe_Price"},
};

QString figureText(const Value &v, bool isDuration)
{
    if (v.isNullOrEmpty())
        return QString();
    if (isDuration)
        return formatFloat(duration::hours(v.toDateTime()), u"0.00");
    return formatFloat(v.toDouble(), u"0.00");
}

QTableWidget *figureTable(QWidget *parent, const char *name)
{
    auto *t = new QTableWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(18);
    t->setAlternatingRowColors(true);
    return t;
}

QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength = 255)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

// A text of an edit for the header: Null for blanks.
Value textValue(const QString &text)
{
    return text.trimmed().isEmpty() ? Value::null() : Value(text);
}

} // namespace

TInvMain::TInvMain() : QWidget(nullptr), m_id(NewRecordId)
{
    setObjectName(QStringLiteral("InvMain"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Заказ"));
    m_key = regKey(QStringLiteral("TInvMain"));
    cdsInv_Rep.setObjectName(QStringLiteral("cdsInv_Rep"));
    cdsInv_Rep.setProviderName(QStringLiteral("dsPP"));
    cdsInv_Rep.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsInv_Rep.addParam(QStringLiteral("@id_Project"));
    cdsInv_Rep.addCalculatedField(QStringLiteral("ceSumm_old"), FieldType::Float);
    cdsInv_Rep.addCalculatedField(QStringLiteral("ceSumm2_old"), FieldType::Float);
    cdsInv_Rep.onCalcFields = [](CalcRow &row) {
        const auto product = [&row](const char16_t *a, const char16_t *b) {
            const Value x = row.value(a), y = row.value(b);
            return x.isNullOrEmpty() || y.isNullOrEmpty() ? Value::null() : Value(x.toDouble() * y.toDouble());
        };
        row.setValue(u"ceSumm_old", product(u"Inv1", u"Klishe_Amount"));
        row.setValue(u"ceSumm2_old", product(u"Inv2", u"Klishe_Amount2"));
    };
    buildLayout();
    wire();
    resize(1120, 700);
    restoreLayouts();
}

TInvMain::~TInvMain() = default;

void TInvMain::buildLayout()
{
    edNum = lineEdit(this, "edNum", 9);
    edNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edNum));
    DateEdit1 = form::named(new DateEdit(this), "DateEdit1");
    edName = lineEdit(this, "edName");
    edOwnName = lineEdit(this, "edOwnName");
    edKomposit = lineEdit(this, "edKomposit");
    edAmount1 = form::named(new CalcEdit(this), "edAmount1");
    edAmount1->setResultDecimals(2);
    auto *header = form::on(form::named(new QWidget(this), "pnlHeader"),
                            form::grid({{form::label(QStringLiteral("&Заказ"), edNum), edNum,
                                         form::label(QStringLiteral("&Дата"), DateEdit1), DateEdit1,
                                         form::label(QStringLiteral("&Количество план."), edAmount1), edAmount1},
                                        {form::label(QStringLiteral("&Название"), edName)},
                                        {form::label(QStringLiteral("За&казчик"), edOwnName)}},
                                       {QMargins(8, 8, 8, 4), -1}));
    auto *grid = static_cast<QGridLayout *>(header->layout());
    grid->addWidget(edName, 1, 1, 1, 5);
    grid->addWidget(edOwnName, 2, 1, 1, 3);
    grid->addWidget(form::label(QStringLiteral("Ко&мпозиция"), edKomposit), 2, 4);
    grid->addWidget(edKomposit, 2, 5);
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);

    pcMain = form::named(new QTabWidget(this), "pcMain");
    fTime = new TfInvTime(pcMain);
    fRaw = new TfInvRaw(pcMain);
    fRaw->chooseGoods = [](TSelectedObj &sel, const Value &section) {
        return ChooseOrderGoods(sel, section, Value(RightOrderCosting));
    };
    asgPrev = figureTable(this, "asgPrev");
    Button4 = form::named(new QPushButton(QStringLiteral("Пересчитать"), this), "Button4");
    tsPrev = form::on(form::named(new QWidget(pcMain), "tsPrev"),
                      form::column({form::row({Button4, form::Stretch{1}}), {asgPrev, 1}}));
    mmComment = form::named(new QPlainTextEdit(this), "mmComment");
    mmComment->setTabChangesFocus(true);
    tsComment = form::on(form::named(new QWidget(pcMain), "tsComment"), form::column({mmComment}));
    asgReport = figureTable(this, "asgReport");
    tsReport = form::on(form::named(new QWidget(pcMain), "tsReport"), form::column({asgReport}));
    pcMain->addTab(fTime, QStringLiteral("Временные затраты"));
    pcMain->addTab(fRaw, QStringLiteral("Сырьевые затраты"));
    pcMain->addTab(tsPrev, QStringLiteral("Предварительная себестоимость"));
    pcMain->addTab(tsComment, QStringLiteral("Комментарий"));
    pcMain->addTab(tsReport, QStringLiteral("Отчет"));

    aVisa = form::named(new QAction(QStringLiteral("Завизировать план"), this), "aVisa");
    aVisaFact = form::named(new QAction(QStringLiteral("Завизировать факт"), this), "aVisaFact");
    sbViza =
        form::dropDown(this, "sbViza", QStringLiteral("Завизировать"), form::menu(this, "pmViza", {aVisa, aVisaFact}));
    sbViza->setMinimumHeight(26);
    btnOk = form::named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
    btnOk->setToolTip(QStringLiteral("Сохранить заказ (Ctrl+Enter)"));
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
    btnCancel->setToolTip(QStringLiteral("Закрыть без сохранения (Esc)"));

    form::on(this, form::column({header,
                                 {pcMain, 1},
                                 form::row({sbViza, form::Stretch{1}, btnOk, btnCancel}, {QMargins(8, 4, 8, 8), -1})},
                                {QMargins(), -1}));
}

void TInvMain::wire()
{
    connectCommand(fTime->btnExcel, [this] {
        ExportGridToExcel(fTime->grdTime, QStringLiteral("Временные затраты, заказ №") + edNum->text());
    });
    connectCommand(fRaw->btnExcel, [this] {
        ExportGridToExcel(fRaw->grdRaw, QStringLiteral("Сырьевые затраты, заказ №") + edNum->text());
    });
    connectCommand(btnOk, [this] { Ok(); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connectCommand(aVisa, [this] { VisaPlan(); });
    connectCommand(aVisaFact, [this] { VisaFact(); });

    connect(edNum, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        setHeader(QStringLiteral("PrjNum"), ok ? Value(n) : Value::null());
    });
    connect(DateEdit1, &QDateEdit::dateChanged, this, [this] {
        // The date changes, the time of day stays.
        const Value old = cdsInv_Rep.isActive() && !cdsInv_Rep.isEmpty() ? cdsInv_Rep.value(u"PrjDate") : Value::null();
        const Value date = DateEdit1->value();
        if (date.isNull() || old.isNullOrEmpty()) {
            setHeader(QStringLiteral("PrjDate"), date);
            return;
        }
        const DateTime d = date.toDateTime();
        setHeader(QStringLiteral("PrjDate"),
                  DateTime{d.ms + old.toDateTime().ms - DayBound(old.toDateTime(), false).ms});
    });
    connect(edName, &QLineEdit::textEdited, this,
            [this](const QString &t) { setHeader(QStringLiteral("Name"), textValue(t)); });
    connect(edOwnName, &QLineEdit::textEdited, this,
            [this](const QString &t) { setHeader(QStringLiteral("OwnName"), textValue(t)); });
    connect(edKomposit, &QLineEdit::textEdited, this,
            [this](const QString &t) { setHeader(QStringLiteral("Komposit"), textValue(t)); });
    connect(edAmount1, &QLineEdit::textEdited, this, [this] {
        const auto v = edAmount1->value();
        setHeader(QStringLiteral("Amount1"), v ? Value(*v) : Value::null());
    });
    connect(edAmount1, &QLineEdit::editingFinished, this, [this] {
        if (!edAmount1->isReadOnly() && edAmount1->calculate()) {
            const auto v = edAmount1->value();
            setHeader(QStringLiteral("Amount1"), v ? Value(*v) : Value::null());
        }
    });
    connect(mmComment, &QPlainTextEdit::textChanged, this, [this] {
        QString text = mmComment->toPlainText();
        if (text.size() > kCommentLength) {
            text.truncate(kCommentLength);
            const QSignalBlocker block(mmComment);
            mmComment->setPlainText(text);
            mmComment->moveCursor(QTextCursor::End);
            messages().beep();
        }
        setHeader(QStringLiteral("Comment"), textValue(text));
    });
    // Enter posts the header row, in every header control but the quantity.
    for (QWidget *w : {static_cast<QWidget *>(edNum), static_cast<QWidget *>(DateEdit1), static_cast<QWidget *>(edName),
                       static_cast<QWidget *>(edOwnName), static_cast<QWidget *>(edKomposit)})
        w->installEventFilter(this);
    installEventFilter(this);
    // The header as it reads: number, date, quantity; name; customer, composition.
    setTabOrder(edNum, DateEdit1);
    setTabOrder(DateEdit1, edAmount1);
    setTabOrder(edAmount1, edName);
    setTabOrder(edName, edOwnName);
    setTabOrder(edOwnName, edKomposit);
    setTabOrder(edKomposit, pcMain);
}

bool TInvMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::ControlModifier) {
            runGuarded([this] { Ok(); });
            return true;
        }
        if (watched == this && key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            close();
            return true;
        }
        if (enter && mods == Qt::NoModifier && watched != this) {
            runGuarded([this] { postHeader(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TInvMain::buildHeaderFormats()
{
    for (int i = 0; i < cdsInv_Rep.fieldCount(); ++i) {
        Field *f = cdsInv_Rep.field(i);
        if (f->type() == FieldType::DateTime) {
            f->setDisplayFormat(QStringLiteral("hh:nn"));
        } else if (f->type() == FieldType::Float) {
            f->setDisplayFormat(QStringLiteral("0.00"));
            f->setEditFormat(QStringLiteral("0.00"));
        }
    }
}

void TInvMain::setHeader(const QString &field, const Value &value)
{
    if (m_loading || !cdsInv_Rep.isActive())
        return;
    if (cdsInv_Rep.isEmpty())
        cdsInv_Rep.append();
    else if (!cdsInv_Rep.isEditing())
        cdsInv_Rep.edit();
    cdsInv_Rep.setValue(field, value);
}

void TInvMain::postHeader()
{
    if (cdsInv_Rep.isActive())
        cdsInv_Rep.checkBrowseMode();
}

void TInvMain::LoadOrder(QWidget *opener, int id, bool copy)
{
    WaitCursor wait;
    m_loading = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_loading};
    pcMain->setCurrentIndex(PageTime);
    m_id = id;
    m_opener = opener;

    QList<std::pair<QString, Value>> sections;
    for (const OrderSection &s : kOrderSections) {
        QList<Value> args{Value(s.manufactureCode)};
        sections.append({s.caption(), CurrentSession()->rsCA().call(QStringLiteral("Inv_GetMN"), args)});
    }
    fRaw->setSections(sections);

    fTime->Open(id);
    fRaw->Open(id, id == NewRecordId, QString());
    cdsInv_Rep.close();
    cdsInv_Rep.setConnection(&CurrentSession()->rsCA());
    cdsInv_Rep.setParamValue(QStringLiteral("@id_Project"), Value(id));
    cdsInv_Rep.open();
    buildHeaderFormats();

    if (copy && id != NewRecordId && !cdsInv_Rep.isEmpty()) {
        copyAsNew();
    } else if (id == NewRecordId) {
        // The actions of the lines arrive as rows not yet stored: they are inserted with the order.
        CopyRowsAsNew(fTime->cdsTime, QStringLiteral("id_Project"), QStringLiteral("id_TimeItem"));
        if (cdsInv_Rep.isEmpty()) {
            cdsInv_Rep.append();
            cdsInv_Rep.setValue(u"PrjDate", DateTime::fromDate(QDate::currentDate()));
            cdsInv_Rep.setValue(u"Disabled", false);
            cdsInv_Rep.post();
        }
    } else if (cdsInv_Rep.isEmpty()) {
        throw Error(QStringLiteral("Заказ %1 не найден").arg(id));
    }

    const Value current = cdsInv_Rep.value(u"CheckDate");
    m_state.isNew = m_id == NewRecordId;
    m_state.planVisa = !current.isNullOrEmpty();
    m_state.factVisa = !cdsInv_Rep.value(u"CheckDateFact").isNullOrEmpty();
    m_state.rights.clear();
    for (int right : {RightOrderCostReport, RightOrderCosting})
        if (CurrentSession()->HasRight(right))
            m_state.rights.insert(right);
    m_look = orderLook(m_state);
    applyLook();
    showHeader();
}

void TInvMain::copyAsNew()
{
    m_id = NewRecordId;
    CopyRowsAsNew(cdsInv_Rep, QStringLiteral("id_Project"), QStringLiteral("id_Project"));
    ClientDataSet &time = fTime->cdsTime;
    CopyRowsAsNew(time, QStringLiteral("id_Project"), QStringLiteral("id_TimeItem"));
    // The actual time is the new order's own.
    {
        const ControlsDisabler still(time);
        for (int r = 0; r < time.recordCount(); ++r) {
            time.setRecNo(r + 1);
            time.edit();
            time.setValue(u"Val", Value::null());
            time.setValue(u"Val2", Value::null());
            time.post();
        }
        time.first();
    }

    // Raw rows: the plan of those that have one, without their actual figures.
    ClientDataSet &raw = fRaw->cdsInvWare;
    {
        const ControlsDisabler still(raw);
        raw.first();
        while (!raw.eof() && !raw.isEmpty()) {
            if (!keepRawRowOnCopy(raw.value(u"AmountPlan"))) {
                raw.deleteRecord();
                continue;
            }
            raw.edit();
            raw.setValue(u"Amount", Value::null());
            raw.setValue(u"Summ", Value::null());
            raw.post();
            raw.next();
        }
    }
    CopyRowsAsNew(raw, QStringLiteral("id_Project"), QStringLiteral("id_Inv_Ware"));
    fRaw->ApplyFilters();

    // A copy is approved neither in plan nor in fact: the visas, and the fact's passing on, stay
    // with the source.
    cdsInv_Rep.edit();
    for (const char16_t *f : {u"CheckDate", u"CheckDateFact", u"SendFact"})
        cdsInv_Rep.setValue(f, Value::null());
    cdsInv_Rep.post();
}

void TInvMain::applyLook()
{
    setWindowTitle(m_look.caption);
    aVisa->setEnabled(m_look.visaPlan);
    aVisaFact->setEnabled(m_look.visaFact);
    sbViza->setEnabled(m_look.visaButton);
    edNum->setReadOnly(m_look.numberReadOnly);
    edAmount1->setReadOnly(m_look.amountReadOnly);
    DateEdit1->setEnabled(m_look.dateEnabled);
    mmComment->setEnabled(m_look.commentEnabled);
    // "Пересчитать" belongs to the cost model's sheet.
    Button4->setEnabled(false);
    pcMain->setTabVisible(PagePrev, m_look.preliminaryPage);
    pcMain->setTabVisible(PageReport, m_look.reportPage);
    fTime->setLook(m_look);
    fRaw->setLook(m_look);
}

void TInvMain::showHeader()
{
    const QSignalBlocker b1(edNum), b2(DateEdit1), b3(edName), b4(edOwnName), b5(edKomposit), b6(edAmount1),
        b7(mmComment);
    const auto text = [this](const char16_t *f) { return cdsInv_Rep.value(f).toString(); };
    edNum->setText(orderNumberText(cdsInv_Rep.value(u"PrjNum")));
    DateEdit1->setValue(cdsInv_Rep.value(u"PrjDate"));
    edName->setText(text(u"Name"));
    edOwnName->setText(text(u"OwnName"));
    edKomposit->setText(text(u"Komposit"));
    const Value amount = cdsInv_Rep.value(u"Amount1");
    edAmount1->setText(amount.isNullOrEmpty() ? QString() : formatFloat(amount.toDouble(), u"0.00"));
    mmComment->setPlainText(text(u"Comment"));
    showFigures();
}

void TInvMain::showFigures()
{
    asgPrev->clear();
    asgPrev->setColumnCount(int(kOrderSections.size()) + 1);
    asgPrev->setRowCount(int(std::size(kSectionFigures)));
    QStringList titles{QStringLiteral("Параметр")};
    for (const OrderSection &s : kOrderSections)
        titles << s.caption();
    asgPrev->setHorizontalHeaderLabels(titles);
    int row = 0;
    for (const SectionFigure &f : kSectionFigures) {
        asgPrev->setItem(row, 0, new QTableWidgetItem(QString::fromUtf16(f.label)));
        int col = 0;
        for (const OrderSection &s : kOrderSections) {
            const Field *field = cdsInv_Rep.findField(s.field(f.prefix, f.suffix));
            auto *item = new QTableWidgetItem(field ? figureText(field->value(), f.duration) : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            asgPrev->setItem(row, ++col, item);
        }
        ++row;
    }
    asgPrev->resizeColumnsToContents();

    asgReport->clear();
    asgReport->setColumnCount(2);
    asgReport->setRowCount(int(std::size(kOrderFigures)));
    asgReport->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    row = 0;
    for (const auto &[label, name] : kOrderFigures) {
        asgReport->setItem(row, 0, new QTableWidgetItem(QString::fromUtf16(label)));
        const Field *field = cdsInv_Rep.findField(name);
        auto *item = new QTableWidgetItem(field ? figureText(field->value(), false) : QString());
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        asgReport->setItem(row++, 1, item);
    }
    asgReport->resizeColumnToContents(0);
}

HeaderInput TInvMain::headerInput() const
{
    HeaderInput h;
    h.number = edNum->text();
    h.date = DateEdit1->value();
    h.name = edName->text();
    const auto amount = edAmount1->value();
    h.amount = amount ? Value(*amount) : Value::null();
    return h;
}

bool TInvMain::ValidateHeader()
{
    const auto problem = validateHeader(headerInput());
    if (!problem)
        return true;
    QWidget *control = nullptr;
    switch (problem->field) {
    case HeaderField::Number: control = edNum; break;
    case HeaderField::Date: control = DateEdit1; break;
    case HeaderField::Name: control = edName; break;
    case HeaderField::Amount: control = edAmount1; break;
    }
    control->setFocus();
    showErrorBox(problem->text, kHeaderProblemCaption);
    return false;
}

bool TInvMain::SaveOrder()
{
    if (!fRaw->PostEdits() || !fTime->PostEdits())
        return false;
    postHeader();
    WaitCursor wait;
    Connection &server = CurrentSession()->rsCA();
    ClientDataSet &time = fTime->cdsTime;
    ClientDataSet &raw = fRaw->cdsInvWare;
    const auto applyHeader = [this] {
        if (cdsInv_Rep.applyUpdates(0, false) == 0)
            return true;
        const auto &errors = cdsInv_Rep.lastApplyErrors();
        showErrorBox(errors.isEmpty() ? QStringLiteral("Ошибка при сохранении заказа") : errors.first().message,
                     appTitle());
        return false;
    };
    // Why a detail save failed: the server's reason for the first refused row.
    const auto detailError = [](const ClientDataSet &ds, const QString &text) {
        const auto &errors = ds.lastApplyErrors();
        return Error(errors.isEmpty() ? text : text + QStringLiteral(": ") + errors.first().message);
    };

    server.call(QStringLiteral("BeginTruns"));
    try {
        if (m_state.factVisa) {
            // The fact is approved: only the header's texts may have changed.
            if (!applyHeader()) {
                server.call(QStringLiteral("RollbackTrans"));
                return false;
            }
            server.call(QStringLiteral("CommitTrans"));
            cdsInv_Rep.mergeChangeLog();
            return true;
        }
        cdsInv_Rep.edit();
        cdsInv_Rep.setValue(u"id_Inv", Value(1));
        cdsInv_Rep.setValue(u"id_User", CurrentSession()->id_User);
        if (writeBack)
            writeBack(cdsInv_Rep);
        cdsInv_Rep.post();
        // A refused header (another user changed the order meanwhile) saves nothing of the rows
        // either: they would overwrite what the other saved.
        if (!applyHeader()) {
            server.call(QStringLiteral("RollbackTrans"));
            return false;
        }
        int id = m_id;
        if (id == NewRecordId) {
            bool ok = false;
            id = int(server.call(QStringLiteral("Getid_Project")).toInt(&ok));
            if (!ok || id <= 0)
                throw Error(QStringLiteral("Ошибка при сохранении заказа: сервер не сообщил номер нового заказа"));
        }
        fTime->ClearZeroDurations();
        if (!SaveDetailRows(time, QStringLiteral("id_Project"), Value(id), false, false))
            throw detailError(time, QStringLiteral("Ошибка при сохранении временных затрат"));
        if (!SaveDetailRows(raw, QStringLiteral("id_Project"), Value(id), false, false))
            throw detailError(raw, QStringLiteral("Ошибка при сохранении сырьевых затрат"));
        server.call(QStringLiteral("CommitTrans"));
        m_id = id;
    } catch (...) {
        try {
            server.call(QStringLiteral("RollbackTrans"));
        } catch (const std::exception &) {
            // The connection itself failed: the server rolls back what it holds, and the first
            // error is the one to show.
        }
        fRaw->ApplyFilters();
        throw;
    }
    for (ClientDataSet *ds : {&cdsInv_Rep, &time, &raw})
        ds->mergeChangeLog();
    fRaw->ApplyFilters();
    return true;
}

void TInvMain::finishSave(const char *visaMethod)
{
    const int id = m_id;
    QPointer<TInvMain> self(this);
    close();
    if (visaMethod) {
        QList<Value> args{Value(id), DateTime::fromQDateTime(QDateTime::currentDateTime())};
        CurrentSession()->rsCA().call(QString::fromLatin1(visaMethod), args);
    }
    if (self)
        emit saved(id);
}

void TInvMain::Ok()
{
    runGuarded([this] { fRaw->ShowAllSections(); });
    if (!ValidateHeader())
        return;
    if (SaveOrder())
        finishSave(nullptr);
}

void TInvMain::VisaPlan()
{
    if (SaveOrder())
        finishSave("Inv_ProjectSetCheckDate");
}

void TInvMain::VisaFact()
{
    if (!ValidateHeader())
        return;
    ClientDataSet &raw = fRaw->cdsInvWare;
    if (!fRaw->PostEdits())
        return;
    const bool filtered = raw.isFiltered();
    raw.setFiltered(false);
    for (int r = 0; r < raw.recordCount(); ++r) {
        if (!lacksPlanPrice(raw.valueAt(r, raw.fieldIndex(u"AmountPlan")),
                            raw.valueAt(r, raw.fieldIndex(u"PricePlan"))))
            continue;
        raw.setRecNo(r + 1);
        pcMain->setCurrentIndex(PageRaw);
        if (DataGridColumn *price = fRaw->grdRaw->findColumnByField(u"PricePlan")) {
            price->setVisible(true);
            fRaw->grdRaw->setCurrentColumn(price->index());
        }
        fRaw->grdRaw->setFocus();
        if (ask(missingPlanPriceQuestion()))
            return;
    }
    if (filtered && !raw.filterText().isEmpty())
        raw.setFiltered(true);
    if (SaveOrder())
        finishSave("Inv_ProjectSetCheckDateFact");
}

void TInvMain::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, m_key);
    }
    QWidget::showEvent(event);
}

void TInvMain::closeEvent(QCloseEvent *event)
{
    runGuarded([this] { saveLayouts(); });
    event->accept();
}

void TInvMain::restoreLayouts()
{
    RestoreGridEhLayout(fTime->grdTime, m_key + QStringLiteral("ttt"));
    RestoreGridEhLayout(fRaw->grdRaw, m_key + QStringLiteral("www"));
    // The money columns and the semi-finished mark start hidden whatever the layout says; the
    // view of the raw page shows them again.
    for (const char16_t *f : {u"TimePricePlan", u"SummPlan", u"rrrPPP"})
        fTime->grdTime->findColumnByField(f)->setVisible(false);
    for (const char16_t *f : {u"PricePlan", u"SummOper2", u"PriceAvg", u"Summ", u"FPP"})
        fRaw->grdRaw->findColumnByField(f)->setVisible(false);
}

void TInvMain::saveLayouts()
{
    if (m_placed)
        SaveFormState(this, m_key);
    SaveGridEhLayout(fTime->grdTime, m_key + QStringLiteral("ttt"));
    // Columns the view hides are kept as visible: the view hides them again on its own.
    DataGrid *raw = fRaw->grdRaw;
    QList<int> hidden;
    for (int i = 0; i < raw->columnCount(); ++i)
        if (!raw->column(i).isVisible()) {
            hidden << i;
            raw->column(i).setVisible(true);
        }
    SaveGridEhLayout(raw, m_key + QStringLiteral("www"));
    for (int i : hidden)
        raw->column(i).setVisible(false);
}

TInvMain *OpenOrder(QWidget *opener, int id, bool copy)
{
    auto *window = new TInvMain; // frees itself when closed
    if (auto *listener = dynamic_cast<OrderSaveListener *>(opener))
        QObject::connect(window, &TInvMain::saved, opener, [listener](int saved) { listener->orderSaved(saved); });
    window->show();
    window->repaint();
    try {
        window->LoadOrder(opener, id, copy);
    } catch (...) {
        delete window;
        throw;
    }
    return window;
}

} // namespace vl
