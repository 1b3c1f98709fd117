/*
 * Shows a read-only grid comparing each order's preliminary and actual figures (quantity, cost,
 * cliché, and per-section time and raw materials) from the dsInv_Rep provider, for a date range
 * and optionally one order. ShowOrderReport checks the right, shows the window and calls Open,
 * which sets the dates and order id and calls load; load reopens the dataset, formats its fields
 * and reapplies the combo's filter. Refresh repeats load and returns to the previously current
 * order. It runs on F5, after an order window reports a save, and after the fact visa is removed.
 * Action enabling follows the current row through updateActions.
 */
#include "uInvRepList.h"

#include "invgrid.h"

#include "common/datagrid.h"
#include "common/dateedit.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/session.h"
#include "common/uArcProp.h"
#include "common/waitcursor.h"
#include "gridtools/foMyFuncEhExcel.h"

#include "codes.h"
#include "convert.h"
#include "ordercost.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace vl {

namespace {

// Key field of the report rows: read by currentId, used to find the same order again after
// Refresh, and passed to the title-click sort.
const QString kId = QStringLiteral("id_Project");
const QColor kShaded = QColor::fromRgb(0xED, 0xEB, 0xE9); // 15330541 as a Windows colour (BGR)

// One grid column. A null field marks a section column, whose field name comes from repFields at
// the same position. With sum set, the column gets a footer total in 0.00 format; with shaded set,
// its cells use the kShaded background.
struct RepColumn {
    const char16_t *field;
    QString title;
    int width;
    bool sum;
    bool shaded;
};

// Builds 15 fixed columns, then three time columns for each of the 4 sections, then three
// raw-material columns for each section: 15 + 12 + 12 = 39. Titles join their heading levels with
// '|'.
QList<RepColumn> repColumns()
{
    const auto s = [](const char16_t *t) { return QString::fromUtf16(t); };
    QList<RepColumn> c{
        {u"PrjNum", s(u"№ заказа"), 63, false, false},
        {u"Name", s(u"Наименование"), 116, false, false},
        {u"Komposit", s(u"Композиция"), 99, false, false},
        {u"OwnName", s(u"Заказчик"), 120, false, false},
        {u"Amount1", s(u"Количество|Предварительное"), 99, true, true},
        {u"Amount2", s(u"Количество|Фактическое"), 101, true, true},
        {u"Inv1", s(u"Себестоимость|Предварительная"), 98, true, false},
        {u"Inv2", s(u"Себестоимость|Фактическая"), 97, true, false},
        {u"INV_Delta", s(u"Себестоимость|Разница"), 86, true, false},
        {u"INV_DeltaVal", s(u"Себестоимость|Разница на валу"), 103, true, false},
        {u"Price", s(u"Отпускная цена"), 148, true, true},
        {u"Klishe_Inv1", s(u"КЛИШЕ|Предвар. себест"), 88, true, false},
        {u"Klishe_Inv2", s(u"КЛИШЕ|Фактическая себестоимость"), 93, true, false},
        {u"KL_Delta", s(u"КЛИШЕ|Разница"), 70, true, false},
        {u"Klishe_Price", s(u"КЛИШЕ|Отпускная цена"), 68, true, false},
    };
    struct Section {
        const char16_t *tag;
        const char16_t *title;
        int w1, w2, w3, w4;
        bool shaded;
    };
    // w1 and w2 are the widths of the preliminary and actual time columns, and w3 and w4 those of
    // the raw-material columns. Every difference column gets kDefault. The titles come from this
    // list, but the field names come from kInvRepSections. The two lists must name the same
    // sections in the same order, or titles and data go out of step.
    const Section sections[] = {{u"Form", u"Формный", 100, 82, 94, 82, true},
                                {u"Print", u"Печати", 100, 88, 79, 88, false},
                                {u"Lam", u"Ламинирования", 79, 88, 79, 88, true},
                                {u"Rez", u"Резка", 114, 88, 114, 88, false}};
    constexpr int kDefault = 80;
    for (const Section &x : sections) {
        const QString title = QStringLiteral("ВРЕМЯ|") + s(x.title) + u'|';
        c.append({nullptr, title + s(u"Предварительное время"), x.w1, true, x.shaded});
        c.append({nullptr, title + s(u"Фактическое время"), x.w2, true, x.shaded});
        c.append({nullptr, title + s(u"Разница"), kDefault, true, x.shaded});
    }
    // A second pass over the sections puts every time column before every raw-material column.
    // repFields keeps the same layout with its two loops.
    for (const Section &x : sections) {
        const QString title = QStringLiteral("СЫРЬЕ|") + s(x.title) + u'|';
        c.append({nullptr, title + s(u"Предварительное сырье"), x.w3, true, x.shaded});
        c.append({nullptr, title + s(u"Фактическое сырье"), x.w4, true, x.shaded});
        c.append({nullptr, title + s(u"Разница"), kDefault, true, x.shaded});
    }
    return c;
}

// The field of each column: named in the table, or, for the section columns, by their place.
QStringList repFields()
{
    // Takes only the 15 named fields, then adds three names per section in the same order as
    // repColumns. For a tag Form this gives Time_Form1_v, Time_Form2_v and T_FormDelta, and later
    // Raw_Form1, Raw_Form2 and Raw_FormDelta. The time columns therefore show the calculated _v
    // fields, not Time_Form1 itself.
    QStringList f;
    for (const RepColumn &c : repColumns())
        if (c.field)
            f << QString::fromUtf16(c.field);
    for (const char16_t *tag : kInvRepSections) {
        const QString t = QString::fromUtf16(tag);
        f << QStringLiteral("Time_") + t + QStringLiteral("1_v") << QStringLiteral("Time_") + t + QStringLiteral("2_v")
          << QStringLiteral("T_%1Delta").arg(t);
    }
    for (const char16_t *tag : kInvRepSections) {
        const QString t = QString::fromUtf16(tag);
        f << QStringLiteral("Raw_%1").arg(t) + u'1' << QStringLiteral("Raw_%1").arg(t) + u'2'
          << QStringLiteral("Raw_%1Delta").arg(t);
    }
    return f;
}

// Clicking the title of these two columns does not sort the grid.
const QSet<QString> &unsortable()
{
    static const QSet<QString> s{QStringLiteral("Komposit"), QStringLiteral("OwnName")};
    return s;
}

} // namespace

// The order matters here. The dataset and its calculated fields come first, then the commands,
// then the controls that depend on m_commands, then the restored grid layout, which needs the
// columns to exist.
TInvRepList::TInvRepList() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("InvRepList"));
    setWindowTitle(QStringLiteral("Сравнительная таблица по себестоимости"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_key = regKey(QStringLiteral("TInvRepList"));

    cdsInv_Rep.setObjectName(QStringLiteral("cdsInv_Rep"));
    cdsInv_Rep.setProviderName(QStringLiteral("dsInv_Rep"));
    cdsInv_Rep.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsInv_Rep.addParam(QStringLiteral("@DateFrom"));
    cdsInv_Rep.addParam(QStringLiteral("@DateTo"));
    cdsInv_Rep.addParam(QStringLiteral("@id_Project"));
    // Calculated fields: RecNum, the three cost and cliché differences, and for each section its
    // time difference plus the two _v time values shown in the grid.
    cdsInv_Rep.addCalculatedField(QStringLiteral("RecNum"), FieldType::Integer);
    for (const char16_t *f : {u"KL_Delta", u"INV_Delta", u"INV_DeltaVal"})
        cdsInv_Rep.addCalculatedField(QString::fromUtf16(f), FieldType::Float);
    for (const char16_t *tag : kInvRepSections)
        cdsInv_Rep.addCalculatedField(QStringLiteral("T_%1Delta").arg(QString::fromUtf16(tag)), FieldType::Float);
    for (const char16_t *tag : kInvRepSections) {
        const QString t = QString::fromUtf16(tag);
        cdsInv_Rep.addCalculatedField(QStringLiteral("Time_") + t + QStringLiteral("1_v"), FieldType::Float);
        cdsInv_Rep.addCalculatedField(QStringLiteral("Time_") + t + QStringLiteral("2_v"), FieldType::Float);
    }
    // For each row, passes a reader of that row's fields to invRepFigures and copies the results
    // into the calculated fields. Entry i of T_Delta, Time1_v and Time2_v belongs to
    // kInvRepSections[i].
    cdsInv_Rep.onCalcFields = [](CalcRow &row) {
        const InvRepFigures f = invRepFigures([&row](const QString &name) { return row.value(name); });
        row.setValue(u"KL_Delta", f.KL_Delta);
        row.setValue(u"INV_Delta", f.INV_Delta);
        row.setValue(u"INV_DeltaVal", f.INV_DeltaVal);
        for (std::size_t i = 0; i < kInvRepSections.size(); ++i) {
            const QString t = QString::fromUtf16(kInvRepSections[i]);
            row.setValue(QStringLiteral("T_%1Delta").arg(t), f.T_Delta[i]);
            row.setValue(QStringLiteral("Time_") + t + QStringLiteral("1_v"), f.Time1_v[i]);
            row.setValue(QStringLiteral("Time_") + t + QStringLiteral("2_v"), f.Time2_v[i]);
        }
    };

    // The session is asked about the costing right only here. After this, updateActions treats
    // m_commands.editVisible as the record of that right.
    QSet<int> rights;
    if (CurrentSession()->HasRight(RightOrderCosting))
        rights.insert(RightOrderCosting);
    m_commands = invRepCommands(rights, false);

    buildLayout();
    wire();
    // Same key that closeEvent uses to save the layout.
    RestoreGridEhLayout(RxDBGrid1, m_key + QStringLiteral("ttt3"));
    resize(1100, 600);
    // The dataset is not open yet, so hasRow is false and both actions start disabled.
    updateActions();
}

TInvRepList::~TInvRepList() = default;

void TInvRepList::buildLayout()
{
    aEdit = form::named(new QAction(QStringLiteral("Редактировать"), this), "aEdit");
    aEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    aUnSetCheckDate = form::named(new QAction(QStringLiteral("Развизировать"), this), "aUnSetCheckDate");
    aRefreshe = form::named(new QAction(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this), "aRefreshe");
    aRefreshe->setToolTip(QStringLiteral("Обновить (F5)"));
    aRefreshe->setShortcut(QKeySequence(Qt::Key_F5));
    // Together with addAction on the window, F5 works while focus is anywhere inside this window.
    aRefreshe->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(aRefreshe);
    // Visibility is decided once, from the right. Enabling changes later with the current row.
    aEdit->setVisible(m_commands.editVisible);
    aUnSetCheckDate->setVisible(m_commands.unvisaVisible);

    dtFrom = form::named(new DateEdit(this), "dtFrom");
    dtTo = form::named(new DateEdit(this), "dtTo");
    // Default range is the last 30 days. Open replaces both dates.
    dtFrom->setDate(QDate::currentDate().addDays(-30));
    dtTo->setDate(QDate::currentDate());
    btnRefresh = form::named(new QToolButton(this), "btnRefresh");
    btnRefresh->setDefaultAction(aRefreshe);
    btnExcel = form::named(new QPushButton(QStringLiteral("В Excel"), this), "btnExcel");
    cbFilter = form::named(new QComboBox(this), "cbFilter");
    cbFilter->addItems(invRepFilterItems());
    btnColumns = form::named(new QToolButton(this), "btnColumns");
    btnColumns->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnColumns->setToolTip(QStringLiteral("Настройка столбцов"));

    RxDBGrid1 = form::named(new DataGrid(this), "RxDBGrid1");
    RxDBGrid1->setReadOnly(true);
    RxDBGrid1->setRowHighlight(true);
    RxDBGrid1->setAllowedSelections(DataGrid::AllowRows);
    RxDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    RxDBGrid1->setFooterRowCount(1);
    const QList<RepColumn> columns = repColumns();
    const QStringList fields = repFields();
    // Assumes repFields returns at least as many names as there are columns. Both walk the same
    // layout, so they give 39 each.
    for (int i = 0; i < columns.size(); ++i) {
        DataGridColumn &col = RxDBGrid1->addColumn(fields[i], columns[i].title, columns[i].width);
        if (columns[i].sum)
            col.setFooterSum(QStringLiteral("0.00"));
    }
    FitTitleWidths(RxDBGrid1);
    RxDBGrid1->setFrozenColumns(1);
    // The hook holds its own copy of the column list and shades cells by column position. The
    // bounds check covers columns beyond that list. invRepRed decides, from the field and value,
    // which cells get bold red text.
    RxDBGrid1->setCellStyleHook([columns](const GridCellInfo &cell, GridCellStyle &style) {
        const int i = cell.column.index();
        if (i >= 0 && i < columns.size() && columns[i].shaded)
            style.background = kShaded;
        if (invRepRed(cell.column.fieldName(), cell.value)) {
            style.bold = true;
            style.textColor = Qt::red;
        }
    });
    RxDBGrid1->setDataSet(&cdsInv_Rep);
    pmGrid = form::menu(this, "pmGrid", {aEdit, nullptr, aUnSetCheckDate});

    form::on(this, form::column({form::row({form::label(QStringLiteral("Дата &с"), dtFrom), dtFrom,
                                            form::label(QStringLiteral("&по"), dtTo), dtTo, btnRefresh, btnExcel,
                                            cbFilter, form::Stretch{1}, btnColumns},
                                           {QMargins(4, 2, 4, 2), -1}),
                                 {RxDBGrid1, 1}},
                                {QMargins(), 0}));
}

void TInvRepList::wire()
{
    connectCommand(aEdit, [this] { EditOrder(); });
    connectCommand(aUnSetCheckDate, [this] { UnsetFactVisa(); });
    connectCommand(aRefreshe, [this] { Refresh(); });
    connectCommand(btnExcel, [this] { ExportToExcel(); });
    connectCommand(btnColumns, [this] { ColumnSettings(); });
    // Each change of the filter combo applies its filter to the rows already loaded, without
    // reloading.
    connect(cbFilter, &QComboBox::currentIndexChanged, this,
            [this](int item) { runGuarded([this, item] { ApplyLossFilter(item); }); });
    connect(RxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGrid->popup(RxDBGrid1->mapToGlobal(pos)); });
    // Sorting is by the clicked column, with kId passed along.
    connect(RxDBGrid1, &DataGrid::titleClicked, this, [this](int column) {
        if (!unsortable().contains(RxDBGrid1->column(column).fieldName()))
            SortGridEhByColumn(RxDBGrid1, column, kId);
    });
    // Double-clicking a row opens the order only while editing is allowed.
    connect(RxDBGrid1, &DataGrid::dataDoubleClicked, this, [this] {
        if (aEdit->isEnabled())
            runGuarded([this] { EditOrder(); });
    });
    // A move to another row and a dataset reset both recompute which commands are enabled.
    connect(&cdsInv_Rep, &ClientDataSet::currentRowChanged, this, &TInvRepList::updateActions);
    connect(&cdsInv_Rep, &ClientDataSet::reset, this, &TInvRepList::updateActions);
}

// Recomputes the commands from the costing right (kept in editVisible) and from whether a row
// exists. For example, with the right and an open but empty dataset, hasRow is false.
void TInvRepList::updateActions()
{
    const bool hasRow = cdsInv_Rep.isActive() && !cdsInv_Rep.isEmpty();
    QSet<int> rights;
    if (m_commands.editVisible)
        rights.insert(RightOrderCosting);
    m_commands = invRepCommands(rights, hasRow);
    aEdit->setEnabled(m_commands.edit);
    aUnSetCheckDate->setEnabled(m_commands.unvisa);
}

void TInvRepList::formatFields()
{
    // Runs after each open, because formats are set on the fields of the opened dataset. Float
    // fields show and edit as 0.00; date-time fields show day, hour and minutes.
    for (int i = 0; i < cdsInv_Rep.fieldCount(); ++i) {
        Field *f = cdsInv_Rep.field(i);
        if (f->type() == FieldType::Float) {
            f->setDisplayFormat(QStringLiteral("0.00"));
            f->setEditFormat(QStringLiteral("0.00"));
        } else if (f->type() == FieldType::DateTime) {
            f->setDisplayFormat(QStringLiteral("dd hh:nn"));
        }
    }
    // Durations show as hours.
    const auto hours = [](const RowView &, const Value &v) {
        // An empty value shows as blank, not as 0.00.
        return v.isNullOrEmpty() ? QString() : formatFloat(ReportHours(v), u"0.00");
    };
    for (const char16_t *tag : kInvRepSections) {
        const QString t = QString::fromUtf16(tag);
        for (const QString &f : {QStringLiteral("Time_%1").arg(t) + u'1', QStringLiteral("Time_%1").arg(t) + u'2'})
            if (Field *field = cdsInv_Rep.findField(f))
                field->setTextHandler(hours);
    }
    if (Field *field = cdsInv_Rep.findField(QStringLiteral("Time_FormDelta")))
        field->setTextHandler(hours);
}

void TInvRepList::load()
{
    // Closes the dataset before its connection and parameters change. @id_Project keeps whatever
    // Open last set.
    cdsInv_Rep.close();
    cdsInv_Rep.setConnection(&CurrentSession()->rsCA());
    // DayBound with false for the start date and true for the end date.
    cdsInv_Rep.setParamValue(QStringLiteral("@DateFrom"), DayBound(DateTime::fromDate(dtFrom->date()), false));
    cdsInv_Rep.setParamValue(QStringLiteral("@DateTo"), DayBound(DateTime::fromDate(dtTo->date()), true));
    cdsInv_Rep.open();
    formatFields();
    // Reapplies the combo's current filter to the newly loaded rows.
    ApplyLossFilter(cbFilter->currentIndex());
}

void TInvRepList::Open(int orderId, QDate from, QDate to)
{
    WaitCursor wait;
    dtFrom->setDate(from);
    dtTo->setDate(to);
    // Only Open sets the order id, so Refresh keeps the same order restriction.
    cdsInv_Rep.setParamValue(QStringLiteral("@id_Project"), Value(orderId));
    load();
    updateActions();
}

void TInvRepList::Refresh()
{
    WaitCursor wait;
    // The id is read before load closes the dataset. If there was no row it is 0, and locate is
    // skipped.
    const int id = currentId();
    load();
    if (id != 0)
        cdsInv_Rep.locate(kId, Value(id));
    updateActions();
}

// Any saved order triggers a full reload. The id passed in is not used.
void TInvRepList::orderSaved(int)
{
    runGuarded([this] { Refresh(); });
}

int TInvRepList::currentId() const
{
    // Returns 0 when the dataset is closed or empty, or has no current row, so callers can test
    // the result as a flag.
    if (!cdsInv_Rep.isActive() || cdsInv_Rep.isEmpty() || cdsInv_Rep.currentRow() < 0)
        return 0;
    return int(cdsInv_Rep.value(kId).toInt());
}

void TInvRepList::EditOrder()
{
    // Checks enabling again because this can also be called from the menu and key paths.
    if (!aEdit->isEnabled())
        return;
    if (const int id = currentId())
        OpenOrder(this, id, false);
}

void TInvRepList::UnsetFactVisa()
{
    const int id = currentId();
    // Stops when the command is disabled, when there is no row, or when the user declines the
    // question.
    if (!aUnSetCheckDate->isEnabled() || !id || !ask(invRepUnvisaQuestion()))
        return;
    {
        WaitCursor wait;
        QList<Value> args{Value(id), Value::null()};
        CurrentSession()->rsCA().call(QStringLiteral("Inv_ProjectSetCheckDateFact"), args);
    }
    Refresh();
}

void TInvRepList::ExportToExcel()
{
    ExportGridToExcel(RxDBGrid1, invRepExcelTitle(windowTitle(), dtFrom->date(), dtTo->date()));
}

void TInvRepList::ColumnSettings()
{
    int frozen = RxDBGrid1->frozenColumns();
    // Whenever the dialog returns true, the grid is set back to exactly one frozen column.
    if (ShowColumnSettings(RxDBGrid1, frozen, QStringLiteral("Настройка"), false))
        RxDBGrid1->setFrozenColumns(1);
}

void TInvRepList::ApplyLossFilter(int item)
{
    const QString text = invRepFilterText(item);
    // Empty filter text turns filtering off altogether.
    cdsInv_Rep.setFilterText(text);
    cdsInv_Rep.setFiltered(!text.isEmpty());
}

void TInvRepList::showEvent(QShowEvent *event)
{
    // Form state is restored only on the first show. m_placed also lets closeEvent save the state
    // only after that has happened.
    if (!m_placed) {
        m_placed = true;
        RestoreFormState(this, m_key);
    }
    QWidget::showEvent(event);
}

void TInvRepList::closeEvent(QCloseEvent *event)
{
    runGuarded([this] {
        if (m_placed)
            SaveFormState(this, m_key);
        // The grid layout is saved even if the window was never shown.
        SaveGridEhLayout(RxDBGrid1, m_key + QStringLiteral("ttt3"));
    });
    event->accept();
}

TInvRepList *ShowOrderReport(int orderId, QDate from, QDate to)
{
    // Checks the right before any window is created.
    CurrentSession()->DemandRight(RightOrderComparison);
    auto *window = new TInvRepList; // frees itself when closed
    window->show();
    // Paints the window before the load, which may take a while.
    window->repaint();
    try {
        window->Open(orderId, from, to);
    } catch (...) {
        // If the load fails, the window is deleted and the error is passed on to the caller.
        delete window;
        throw;
    }
    return window;
}

} // namespace vl
