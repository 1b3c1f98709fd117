/*
 * An order window that loads one order's header (provider dsPP), its time rows (fTime) and raw
 * rows (fRaw), lets the user edit them, builds a preliminary cost sheet and an accounting report,
 * and saves everything in one server transaction. After construction, LoadOrder must run. It makes
 * two TInvObj models over ServerSections: m_fact is filled from the header, and m_prelim is built
 * on demand. It then derives m_state and m_look and shows the header. Edits flow back into
 * cdsInv_Rep through setHeader, which ignores them while m_loading is set. Ok, VisaPlan and
 * VisaFact each go through SaveOrder and then finishSave, which closes the window, may call a visa
 * method and emits saved with the order id.
 */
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
#include "gridtools/foMyFuncAdvStrGrigExcel.h"
#include "gridtools/foMyFuncEhExcel.h"

#include "codes.h"
#include "convert.h"
#include "duration.h"
#include "ordercost.h"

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
#include <QGroupBox>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vl {

namespace {

// Longer comment text is cut to this length, with a beep.
constexpr int kCommentLength = 1000;

// Tab indexes. They must follow the order of the addTab calls in buildLayout.
enum Page { PageTime, PageRaw, PagePrev, PageComment, PageReport };

// The sections as the server describes them: each call goes to the server, in the order the model
// makes them.
class ServerSections : public CostSource {
public:
    // One server call per code.
    Value GetMN(int code) override
    {
        QList<Value> args{Value(code)};
        return CurrentSession()->rsCA().call(QStringLiteral("Inv_GetMN"), args);
    }
    // The second and third arguments are filled by the call. Empty results become Null, so callers
    // test a single "no value" state; for example, an empty hour price comes back as Null.
    void LinesPrice(int number, Value &lineId, Value &hourPrice) override
    {
        QList<Value> args{Value(number), Value::null(), Value::null()};
        CurrentSession()->rsCA().call(QStringLiteral("INV_LinesPrice"), args);
        lineId = args.value(1, Value::null());
        hourPrice = args.value(2, Value::null());
        if (lineId.isEmpty())
            lineId = Value::null();
        if (hourPrice.isEmpty())
            hourPrice = Value::null();
    }
};

// The grey of the sheet's total column.
const QColor kTotalColumn(243, 242, 241);
constexpr int kSheetColumns = 7; // the fixed one, "Параметр", four sections, "ИТОГО"

QLineEdit *moneyEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// Gives empty text when costNumber finds no number in the value.
QString moneyText(const Value &v)
{
    const auto d = costNumber(v);
    return d ? formatFloat(*d, u",0.00;-,0.00") : QString();
}

// The price of one unit of a report row (S_ord): its sum over its amount, 0 without the row or an
// amount.
double reportUnitPrice(ClientDataSet &report, int sOrd)
{
    // Scans the rows and uses the first one with a matching S_ord. For example, Amount 4 and Summ
    // 10 give 2.5. An Amount of 0, or a non-finite result, gives 0.
    if (!report.isActive())
        return 0;
    for (int i = 0; i < report.recordCount(); ++i) {
        const RowView row = report.rowAt(i);
        if (row.value(u"S_ord") == Value(sOrd)) {
            const double amount = n(row.value(u"Amount"));
            const double price = amount != 0 ? n(row.value(u"Summ")) / amount : 0;
            return std::isfinite(price) ? price : 0;
        }
    }
    return 0;
}

// Both report datasets share the dsBuh provider and its parameters; the @TM value set in
// RecalcReport chooses what each one returns.
void setUpReport(ClientDataSet &ds, const char *name)
{
    ds.setObjectName(QString::fromLatin1(name));
    ds.setProviderName(QStringLiteral("dsBuh"));
    ds.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    ds.addParam(QStringLiteral("@id_Project"));
    ds.addParam(QStringLiteral("@PrjNum"));
    ds.addParam(QStringLiteral("@TM"));
}

// Only the produced report shows its dates; for the raw report the date format is cleared.
void formatReport(ClientDataSet &ds, bool produced)
{
    for (const char16_t *f : {u"Amount", u"Summ"})
        if (Field *field = ds.findField(QString::fromUtf16(f)))
            field->setDisplayFormat(QStringLiteral("0.00"));
    if (Field *date = ds.findField(QStringLiteral("DateCreate")))
        date->setDisplayFormat(produced ? QStringLiteral("dd.mm.yyyy") : QString());
}

// Seven columns, matching the rows PreliminarySheet gives: the fixed column, the label, four
// section cells and the total.
QTableWidget *sheetTable(QWidget *parent, const char *name)
{
    auto *t = new QTableWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setVisible(false);
    t->verticalHeader()->setDefaultSectionSize(18);
    t->verticalHeader()->setMinimumSectionSize(18);
    t->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: silver; }"));
    t->setColumnCount(kSheetColumns);
    t->setColumnWidth(0, 20);
    t->setColumnWidth(1, 320);
    for (int c = 2; c < kSheetColumns; ++c)
        t->setColumnWidth(c, 120);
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
    // Whitespace-only text becomes Null; other text is stored as typed, untrimmed.
    return text.trimmed().isEmpty() ? Value::null() : Value(text);
}

} // namespace

// m_id stays NewRecordId until LoadOrder sets it.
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
    // Each product is Null when either factor is null or empty; for example, Inv1 2.5 with
    // Klishe_Amount 4 gives ceSumm_old 10.
    cdsInv_Rep.onCalcFields = [](CalcRow &row) {
        const auto product = [&row](const char16_t *a, const char16_t *b) {
            const Value x = row.value(a), y = row.value(b);
            return x.isNullOrEmpty() || y.isNullOrEmpty() ? Value::null() : Value(x.toDouble() * y.toDouble());
        };
        row.setValue(u"ceSumm_old", product(u"Inv1", u"Klishe_Amount"));
        row.setValue(u"ceSumm2_old", product(u"Inv2", u"Klishe_Amount2"));
    };
    setUpReport(cdsBuh, "cdsBuh");
    setUpReport(cdsBuh_GP, "cdsBuh_GP");
    // SaveOrder calls this hook on the header before posting it, so the fact figures are stored
    // with the order.
    writeBack = [this](ClientDataSet &header) { writeFact(header); };
    buildLayout();
    wire();
    resize(1120, 700);
    // Must follow buildLayout, because it needs the grids of fTime and fRaw.
    restoreLayouts();
}

TInvMain::~TInvMain() = default;

void TInvMain::buildLayout()
{
    edNum = lineEdit(this, "edNum", 9);
    // Accepts up to nine digits, including none.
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
    // form::grid places only the labels of rows 1 and 2. The editors are added here so that they
    // span: the name over columns 1 to 5, the customer over 1 to 3, and the composition at 4 and
    // 5.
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
    // The goods chooser is always called with RightOrderCosting.
    fRaw->chooseGoods = [](TSelectedObj &sel, const Value &section) {
        return ChooseOrderGoods(sel, section, Value(RightOrderCosting));
    };
    asgPrev = sheetTable(this, "asgPrev");
    Button4 = form::named(new QPushButton(QStringLiteral("Пересчитать"), this), "Button4");
    btnPrevExcel = form::named(new QPushButton(QStringLiteral("В Excel"), this), "btnPrevExcel");
    tsPrev = form::on(form::named(new QWidget(pcMain), "tsPrev"),
                      form::column({form::row({Button4, btnPrevExcel, form::Stretch{1}}), {asgPrev, 1}}));
    mmComment = form::named(new QPlainTextEdit(this), "mmComment");
    mmComment->setTabChangesFocus(true);
    tsComment = form::on(form::named(new QWidget(pcMain), "tsComment"), form::column({mmComment}));
    ceKlishe_Inv = moneyEdit(this, "ceKlishe_Inv");
    cePlenka_Inv = moneyEdit(this, "cePlenka_Inv");
    ceKlishe_price = moneyEdit(this, "ceKlishe_price");
    cePlenka_price = moneyEdit(this, "cePlenka_price");
    Button5 = form::named(new QPushButton(QStringLiteral("Пересчитать"), this), "Button5");
    BitBtn5 = form::named(new QPushButton(QStringLiteral("В Excel"), this), "BitBtn5");
    dbgBGP = form::named(new DataGrid(this), "dbgBGP");
    dbgB = form::named(new DataGrid(this), "dbgB");
    for (DataGrid *g : {dbgBGP, dbgB}) {
        g->setReadOnly(true);
        g->setRowHighlight(true);
    }
    dbgBGP->addColumn(QStringLiteral("GName"), QStringLiteral("Наименование"), 300);
    dbgBGP->addColumn(QStringLiteral("MSName"), QStringLiteral("Ед. изм"), 60);
    dbgBGP->addColumn(QStringLiteral("DateCreate"), QStringLiteral("Дата"), 80);
    dbgBGP->addColumn(QStringLiteral("Amount"), QStringLiteral("Кол-во"), 90);
    dbgB->addColumn(QStringLiteral("GName"), QStringLiteral("Наименование"), 300);
    dbgB->addColumn(QStringLiteral("MSName"), QStringLiteral("Ед. изм"), 60);
    dbgB->addColumn(QString(), QString(), 40).setVisible(false);
    dbgB->addColumn(QStringLiteral("Amount"), QStringLiteral("Кол-во"), 90);
    dbgB->addColumn(QStringLiteral("Summ"), QStringLiteral("Сумма"), 100);
    dbgBGP->setDataSet(&cdsBuh_GP);
    dbgB->setDataSet(&cdsBuh);
    auto *produced = new QGroupBox(QStringLiteral("Произведено"), this);
    form::on(produced, form::column({dbgBGP}));
    auto *used = new QGroupBox(QStringLiteral("Расход сырья"), this);
    form::on(used, form::column({dbgB}));
    splReport = form::named(new QSplitter(Qt::Vertical, this), "Splitter");
    splReport->addWidget(produced);
    splReport->addWidget(used);
    auto *costs =
        form::on(new QWidget(this),
                 form::grid({{form::label(QStringLiteral("Себестоимость клише"), ceKlishe_Inv), ceKlishe_Inv,
                              form::label(QStringLiteral("Стоимость клише"), ceKlishe_price), ceKlishe_price},
                             {form::label(QStringLiteral("Себестоимость пленки"), cePlenka_Inv), cePlenka_Inv,
                              form::label(QStringLiteral("Стоимость пленки"), cePlenka_price), cePlenka_price}},
                            {QMargins(), -1}));
    tsReport = form::on(form::named(new QWidget(pcMain), "tsReport"),
                        form::column({form::row({costs, form::Stretch{1}, Button5, BitBtn5}), {splReport, 1}}));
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
    connectCommand(Button4, [this] { BuildPreliminary(); });
    connectCommand(btnPrevExcel, [this] {
        ExportColumnGridToExcel(asgPrev, QStringLiteral("Заказ №") + edNum->text(), QStringLiteral("0.##"));
    });
    // Opening the preliminary page rebuilds the sheet, but not while an order is loading.
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == PagePrev && !m_loading)
            runGuarded([this] { BuildPreliminary(); });
    });
    connectCommand(Button5, [this] { RecalcReport(); });
    connectCommand(BitBtn5, [this] { ExportReport(); });
    connectCommand(btnOk, [this] { Ok(); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connectCommand(aVisa, [this] { VisaPlan(); });
    connectCommand(aVisaFact, [this] { VisaFact(); });

    // The validator lets only digits through, so PrjNum becomes Null only when the field is left
    // empty.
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
        // Keeps the time of day. With the old PrjDate at 14:30 and a new day D picked, D + (old −
        // DayBound(old, false)) gives D at 14:30.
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
    // Every keystroke stores the parsed value; editingFinished then evaluates the entry with
    // calculate() and stores the result, unless the field is read-only.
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
            // The blocker stops the shortened text from calling this handler again.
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
    // The window's own filter handles Esc and Ctrl+Enter that reach the window itself.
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
        // The keypad flag is masked out, so keypad Enter counts the same as Return.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Ctrl+Enter saves from any watched control or from the window.
        if (enter && mods == Qt::ControlModifier) {
            runGuarded([this] { Ok(); });
            return true;
        }
        // Esc closes the window only when the key press reaches the window itself.
        if (watched == this && key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            close();
            return true;
        }
        // Plain Enter in a header editor posts the header row. edAmount1 is not watched, so its
        // Enter is left to the editor and its editingFinished handler.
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
    // Ignored during load and before the header opens. The header gets a row appended when it is
    // empty, or is put into edit mode when it is not already editing.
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
    // Done resets m_loading on every exit, including a throw.
    m_loading = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_loading};
    // The window starts on the time page for each order.
    pcMain->setCurrentIndex(PageTime);
    m_id = id;
    m_opener = opener;

    ServerSections server;
    m_fact = std::make_unique<TInvObj>(server);
    // Both models use the same server-backed source; m_fact's lines also give the raw page its
    // sections and their manufacture ids.
    m_prelim = std::make_unique<TInvObj>(server);
    QList<std::pair<QString, Value>> sections;
    for (const auto &line : m_fact->Lines())
        sections.append({line->Name, line->MnId});
    fRaw->setSections(sections);

    // The pages are opened before the header, because copyAsNew and the new-order branch rework
    // their rows.
    fTime->Open(id);
    fRaw->Open(id, id == NewRecordId, QString());
    cdsInv_Rep.close();
    cdsInv_Rep.setConnection(&CurrentSession()->rsCA());
    cdsInv_Rep.setParamValue(QStringLiteral("@id_Project"), Value(id));
    cdsInv_Rep.open();
    buildHeaderFormats();

    // Three cases: copying an existing order, starting a new one, or an id with no header, which
    // throws; OpenOrder then deletes the window.
    if (copy && id != NewRecordId && !cdsInv_Rep.isEmpty()) {
        copyAsNew();
    } else if (id == NewRecordId) {
        // The actions of the lines arrive as rows not yet stored: they are inserted with the order.
        CopyRowsAsNew(fTime->cdsTime, QStringLiteral("id_Project"), QStringLiteral("id_TimeItem"));
        // A new order without a header row gets one dated today with Disabled set to false.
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
    // orderLook decides from the state what may be edited and seen; applyLook pushes that onto the
    // widgets and both pages.
    m_look = orderLook(m_state);
    applyLook();
    // Fields the header lacks read as Null to the model.
    m_fact->FillFact([this](const QString &f) { return cdsInv_Rep.findField(f) ? cdsInv_Rep.value(f) : Value::null(); },
                     SemiSum(fRaw->cdsInvWare, QStringLiteral("PPPPrice")));
    showHeader();
}

void TInvMain::writeFact(ClientDataSet &header)
{
    // Does nothing before LoadOrder has made the model.
    if (!m_fact)
        return;
    const double semi = SemiSum(fRaw->cdsInvWare, QStringLiteral("PPPPrice"));
    const Value planned = PlanHours(fTime->cdsTime, m_fact->Form().LineId, kAllActions);
    // Only fields the header actually has are written.
    for (const auto &[field, value] : m_fact->WriteBack(semi, planned))
        if (header.findField(field))
            header.setValue(field, value);
}

void TInvMain::BuildPreliminary()
{
    // m_busy stops a nested call, for example a tab switch while a build is already running.
    if (m_busy || !m_prelim)
        return;
    ++m_busy;
    struct Done {
        int &busy;
        ~Done() { --busy; }
    } done{m_busy};
    // Pending edits in both pages must post first; if either page refuses, nothing is built.
    if (!fRaw->PostEdits() || !fTime->PostEdits())
        return;
    postHeader();
    WaitCursor wait;
    ClientDataSet &raw = fRaw->cdsInvWare;
    // The sums count every row; the page's filter comes back afterwards, also on an error.
    const bool filtered = raw.isFiltered();
    raw.setFiltered(false);
    // On scope exit, error or not, restores the filter, and only if it was on and still has filter
    // text.
    struct Refilter {
        ClientDataSet &ds;
        bool on;
        ~Refilter()
        {
            if (on && !ds.filterText().isEmpty())
                ds.setFiltered(true);
        }
    } refilter{raw, filtered};
    PlanFigures plan;
    plan.planHours = [this](const Value &line, int kind) { return PlanHours(fTime->cdsTime, line, kind); };
    plan.planRawCost = [&raw](const Value &mn) { return PlanRawCost(raw, mn); };
    plan.semiPlan = SemiSum(raw, QStringLiteral("PPPPricePlan"));
    ServerSections server;
    m_prelim->BuildPreliminary(server, plan);
    showSheet();
}

void TInvMain::showSheet()
{
    // The selected cell is kept across the rebuild when there was one.
    const int row = asgPrev->currentRow(), column = asgPrev->currentColumn();
    const QList<CostSheetRow> sheet = PreliminarySheet(
        *m_prelim, cdsInv_Rep.isActive() && !cdsInv_Rep.isEmpty() ? cdsInv_Rep.value(u"Amount1") : Value::null());
    asgPrev->setRowCount(int(sheet.size()));
    for (int r = 0; r < sheet.size(); ++r) {
        const CostSheetRow &line = sheet[r];
        QList<QString> texts{QString(), line.label};
        for (const Value &v : line.cells)
            texts << sheetText(v);
        texts << sheetText(line.total);
        for (int c = 0; c < kSheetColumns; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            QFont font = item->font();
            // Bold for the row kinds that sheetRowBold picks, and for the whole total column.
            font.setBold(sheetRowBold(line.kind) || c == kSheetColumns - 1);
            item->setFont(font);
            // The first row is centred; below it, labels are left-aligned and numbers
            // right-aligned.
            item->setTextAlignment(r == 0 ? Qt::AlignCenter
                                          : (c == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            if (c == 0 || r == 0)
                item->setBackground(asgPrev->palette().button());
            else if (c == kSheetColumns - 1)
                item->setBackground(kTotalColumn);
            asgPrev->setItem(r, c, item);
        }
    }
    if (row >= 0 && column >= 0)
        asgPrev->setCurrentCell(row, column);
}

void TInvMain::RecalcReport()
{
    WaitCursor wait;
    if (m_fact) {
        ceKlishe_Inv->setText(moneyText(m_fact->Form().TotalCost()));
        const Value film = m_fact->Rez().UnitCost();
        // A Null film unit cost shows as 0.
        cePlenka_Inv->setText(moneyText(film.isNull() ? Value(0.0) : film));
    }
    // An order not saved yet is known to the books by its number.
    const QString number = edNum->text().trimmed();
    // A saved order is found by id alone. An unsaved one is also found by its typed number: "123"
    // gives PrjNum 123, and an empty field gives Null.
    const Value prjNum = m_id == NewRecordId && !number.isEmpty() ? Value(number.toLongLong()) : Value::null();
    const auto open = [this, &prjNum](ClientDataSet &ds, int tm) {
        ds.close();
        ds.setConnection(&CurrentSession()->rsCA());
        ds.setParamValue(QStringLiteral("@id_Project"), Value(m_id));
        ds.setParamValue(QStringLiteral("@PrjNum"), prjNum);
        ds.setParamValue(QStringLiteral("@TM"), Value(tm));
        ds.open();
    };
    // cdsBuh is opened with @TM 10 only to read the unit prices of report rows 110 and 120, then
    // reopened with @TM 2 for the raw grid; cdsBuh_GP uses @TM 1.
    open(cdsBuh, 10);
    ceKlishe_price->setText(moneyText(reportUnitPrice(cdsBuh, 110)));
    cePlenka_price->setText(moneyText(reportUnitPrice(cdsBuh, 120)));
    open(cdsBuh, 2);
    formatReport(cdsBuh, false);
    open(cdsBuh_GP, 1);
    formatReport(cdsBuh_GP, true);
}

void TInvMain::ExportReport()
{
    double total = 0;
    // Sums the produced amounts, or stays 0 when that report was never opened.
    if (cdsBuh_GP.isActive())
        for (int i = 0; i < cdsBuh_GP.recordCount(); ++i)
            total += n(cdsBuh_GP.rowAt(i).value(u"Amount"));
    OrderReportSource source;
    source.materials = dbgB;
    source.produced = dbgBGP;
    source.orderNumber = edNum->text();
    source.producedTotal = total;
    // Reads the prices back from their displayed text; empty or unparseable text gives 0.
    const auto money = [](const QLineEdit *e) {
        const auto v = parseFloatText(e->text(), u',', true);
        return v ? Value(*v) : Value(0.0);
    };
    source.klishePrice = money(ceKlishe_price);
    source.plenkaPrice = money(cePlenka_price);
    ExportOrderReport(source);
}

void TInvMain::copyAsNew()
{
    // The order becomes new, so the header, time rows and raw rows are all saved as inserts.
    m_id = NewRecordId;
    CopyRowsAsNew(cdsInv_Rep, QStringLiteral("id_Project"), QStringLiteral("id_Project"));
    ClientDataSet &time = fTime->cdsTime;
    CopyRowsAsNew(time, QStringLiteral("id_Project"), QStringLiteral("id_TimeItem"));
    // The actual time is the new order's own.
    {
        // Keeps the grid from following each row move while the rows are rewritten.
        const ControlsDisabler still(time);
        for (int r = 0; r < time.recordCount(); ++r) {
            // Record numbers start at 1.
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
        // deleteRecord leaves the cursor on the following row, so a deletion skips next(). The
        // isEmpty test ends the loop once every row is gone.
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
    // Runs after the pruning, so only the kept rows become new rows.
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
    Button4->setEnabled(m_look.recalcEnabled);
    pcMain->setTabVisible(PagePrev, m_look.preliminaryPage);
    pcMain->setTabVisible(PageReport, m_look.reportPage);
    fTime->setLook(m_look);
    fRaw->setLook(m_look);
}

void TInvMain::showHeader()
{
    // Signals are blocked, so filling the editors does not write back through setHeader.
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
    // Focus goes to the control of the problem validateHeader reports before the message box
    // appears.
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

    // Every failure path after this point rolls the transaction back.
    server.call(QStringLiteral("BeginTruns"));
    try {
        // With the fact approved, only the header is applied; the time and raw rows are left
        // untouched.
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
            // A new order's id is asked for after its header is applied. A non-number or a value
            // of 0 or less throws, which rolls everything back.
            id = int(server.call(QStringLiteral("Getid_Project")).toInt(&ok));
            if (!ok || id <= 0)
                throw Error(QStringLiteral("Ошибка при сохранении заказа: сервер не сообщил номер нового заказа"));
        }
        // Rows with zero duration are cleared before the time rows are saved.
        fTime->ClearZeroDurations();
        if (!SaveDetailRows(time, QStringLiteral("id_Project"), Value(id), false, false))
            throw detailError(time, QStringLiteral("Ошибка при сохранении временных затрат"));
        if (!SaveDetailRows(raw, QStringLiteral("id_Project"), Value(id), false, false))
            throw detailError(raw, QStringLiteral("Ошибка при сохранении сырьевых затрат"));
        server.call(QStringLiteral("CommitTrans"));
        m_id = id;
    } catch (...) {
        // A failing rollback is swallowed, so the original error is the one that propagates.
        try {
            server.call(QStringLiteral("RollbackTrans"));
        } catch (const std::exception &) {
            // The connection itself failed: the server rolls back what it holds, and the first
            // error is the one to show.
        }
        // The raw page's filters are applied again on both the failure and the success path.
        fRaw->ApplyFilters();
        throw;
    }
    // Change logs are merged only after a commit, so a failed save keeps the pending changes.
    for (ClientDataSet *ds : {&cdsInv_Rep, &time, &raw})
        ds->mergeChangeLog();
    fRaw->ApplyFilters();
    return true;
}

void TInvMain::finishSave(const char *visaMethod)
{
    // The id and a guarded pointer are taken before close, which may free the window; saved is
    // emitted only while it still exists.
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
    // Runs guarded, so a failure here does not stop the save.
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
    // Checks every raw row with the filter off. Each row lacking a plan price is selected, its
    // PricePlan column shown and focused, and a question asked: answering yes stops the visa, and
    // answering no moves on to the next row.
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
    // Restored on the first show only.
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, m_key);
    }
    QWidget::showEvent(event);
}

void TInvMain::closeEvent(QCloseEvent *event)
{
    // Guarded, so a failed layout save never blocks the close.
    runGuarded([this] { saveLayouts(); });
    event->accept();
}

void TInvMain::restoreLayouts()
{
    // The two grids keep their layouts under separate suffixes of the window's key.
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
    // The columns made visible for the save are hidden again, restoring what the user sees.
    for (int i : hidden)
        raw->column(i).setVisible(false);
}

TInvMain *OpenOrder(QWidget *opener, int id, bool copy)
{
    auto *window = new TInvMain; // frees itself when closed
    // Only an opener that is an OrderSaveListener hears of the save, and it receives the saved id.
    if (auto *listener = dynamic_cast<OrderSaveListener *>(opener))
        QObject::connect(window, &TInvMain::saved, opener, [listener](int saved) { listener->orderSaved(saved); });
    // Shown and painted before the load, so the window appears while the wait cursor runs.
    window->show();
    window->repaint();
    try {
        window->LoadOrder(opener, id, copy);
    } catch (...) {
        // A failed load frees the window and passes the error on to the caller.
        delete window;
        throw;
    }
    return window;
}

} // namespace vl
