/*
 * Lists the production orders dated within a chosen period in a read-only grid fed by the
 * dsPrjList provider, and runs every order command from it. The constructor calls buildActions,
 * then buildLayout, then wire, and that order matters: the layout places the actions, and the
 * wiring connects controls the layout made. Whenever the dataset's cursor, contents or a row
 * change, updateActions re-derives which actions are enabled from the current row through
 * invListCommands. Server commands and saved order windows both end in Refresh, which reloads the
 * period and puts the cursor back on an order. listWindow tracks the single open list:
 * ShowOrderList sets it and the destructor clears it.
 */
#include "uInvList.h"

#include "invgrid.h"

#include "common/session.h"
#include "common/mdichild.h"
#include "common/datagrid.h"
#include "common/dateedit.h"
#include "common/errorhandler.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/waitcursor.h"
#include "gridtools/uEhGridFilter.h"

#include "codes.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Shared by ShowOrderList, instance and the destructor. As a QPointer it reads nullptr once the
// widget is destroyed by any path.
QPointer<TInvList> &listWindow()
{
    static QPointer<TInvList> w;
    return w;
}

// The key field: Refresh locates by it, currentId reads it, and a sortable title click passes it
// to SortGridEhByColumn.
const QString kId = QStringLiteral("id_Project");

// Each entry is a field, a title and a width. The "№№" column is bound to id_Project but shows
// ID_Main through the text handler that Refresh sets.
const InvColumn kColumns[] = {
    {u"id_Project", u"№№", 71},
    {u"PrjDate", u"Дата", 182},
    {u"CheckDate", u"Завизирован план", 110},
    {u"CheckDateFact", u"Завизирован факт", 110},
    {u"SPrjNum", u"№ заказа", 114},
    {u"Komposit", u"Композиция", 82},
    {u"OwnName", u"Заказчик", 120},
    {u"Name", u"Наименование", 211},
};
// The titles that sort the list on a click.
const char16_t *const kSortable[] = {u"id_Project", u"PrjDate", u"SPrjNum", u"Name"};

} // namespace

TInvList::TInvList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InvList"));
    setWindowTitle(QStringLiteral("Список заказов"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_layoutKey = regKey(QStringLiteral("qTInvList"));

    cdsPrjList.setObjectName(QStringLiteral("cdsPrjList"));
    cdsPrjList.setProviderName(QStringLiteral("dsPrjList"));
    cdsPrjList.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsPrjList.addParam(QStringLiteral("@DateFrom"));
    cdsPrjList.addParam(QStringLiteral("@DateTo"));
    // The text column sorts by PrjNum's value rather than by its text.
    cdsPrjList.addCalculatedField(QStringLiteral("SPrjNum"), FieldType::String, 20)
        .setSortFieldName(QStringLiteral("PrjNum"));
    cdsPrjList.onCalcFields = [](CalcRow &row) { row.setValue(u"SPrjNum", orderNumberText(row.value(u"PrjNum"))); };

    // RestoreGridEhLayout runs after these three calls, so the columns it applies to already
    // exist.
    buildActions();
    buildLayout();
    wire();
    RestoreGridEhLayout(RxDBGrid1, m_layoutKey);
    // The plan actions name their visa; the form holds the verbs alone.
    aSetCheckDate->setText(aSetCheckDate->text() + QStringLiteral(" план"));
    aUnSetCheckDate->setText(aUnSetCheckDate->text() + QStringLiteral(" план"));
    // Forced visible after the restore, so a saved layout cannot hide the fact visa column.
    RxDBGrid1->findColumnByField(u"CheckDateFact")->setVisible(true);
    // The default period runs from seven days ago to today. No load happens here: ShowOrderList
    // calls Refresh.
    dtFrom->setDate(QDate::currentDate().addDays(-7));
    dtTo->setDate(QDate::currentDate());
    // The dataset is not open yet and no dataset signal has fired, so the initial enabled state is
    // set by hand.
    updateActions();
}

TInvList::~TInvList()
{
    // Saves under the same key the constructor restored from.
    runGuarded([this] { SaveGridEhLayout(RxDBGrid1, m_layoutKey); });
    // Clears the tracker only when it points at this window, so another tracked window is never
    // forgotten.
    if (listWindow() == this)
        listWindow() = nullptr;
}

TInvList *TInvList::instance()
{
    return listWindow();
}

void TInvList::buildActions()
{
    // Each row of the table names the member it fills, so one loop makes every action.
    struct ActionDef {
        QAction *TInvList::*member;
        const char *name;
        const char16_t *text;
        QStyle::StandardPixmap icon; // SP_CustomBase: none
        QKeySequence key;
    };
    const ActionDef defs[] = {
        {&TInvList::aNew, "aNew", u"Создать", QStyle::SP_FileIcon, QKeySequence(Qt::Key_Insert)},
        {&TInvList::aEdit, "aEdit", u"Редактировать", QStyle::SP_FileDialogContentsView, QKeySequence()},
        {&TInvList::aCopy, "aCopy", u"Копировать", QStyle::SP_FileDialogNewFolder,
         QKeySequence(Qt::ControlModifier | Qt::Key_Insert)},
        {&TInvList::aDel, "aDel", u"Удалить", QStyle::SP_TrashIcon, QKeySequence(Qt::ControlModifier | Qt::Key_Delete)},
        // The plan actions get " план" when the window is made.
        {&TInvList::aSetCheckDate, "aSetCheckDate", u"Завизировать", QStyle::SP_CustomBase, QKeySequence()},
        {&TInvList::aUnSetCheckDate, "aUnSetCheckDate", u"Развизировать", QStyle::SP_CustomBase, QKeySequence()},
        {&TInvList::aSetCheckDateFact, "aSetCheckDateFact", u"Завизировать факт", QStyle::SP_CustomBase,
         QKeySequence()},
        {&TInvList::aUnSetCheckDateFact, "aUnSetCheckDateFact", u"Развизировать факт", QStyle::SP_CustomBase,
         QKeySequence()},
        {&TInvList::aRefreshe, "aRefreshe", u"", QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5)},
    };
    for (const ActionDef &d : defs) {
        QAction *a = form::named(new QAction(QString::fromUtf16(d.text), this), d.name);
        // SP_CustomBase in the table means the action gets no icon.
        if (d.icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(d.icon));
        // Only actions with a shortcut are added to the widget. WidgetWithChildrenShortcut keeps
        // Insert, F5 and the others active only while focus is inside this list.
        if (!d.key.isEmpty()) {
            a->setShortcut(d.key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        // aRefreshe has empty text, so its tooltip uses "Обновить" and reads, for example,
        // "Обновить (F5)".
        const QString caption = a->text().isEmpty() ? QStringLiteral("Обновить") : a->text();
        a->setToolTip(d.key.isEmpty()
                          ? caption
                          : caption + QStringLiteral(" (") + d.key.toString(QKeySequence::NativeText) + u')');
        // Stores the action in the member that the table row names.
        this->*d.member = a;
    }
}

void TInvList::buildLayout()
{
    dtFrom = form::named(new DateEdit(this), "dtFrom");
    dtTo = form::named(new DateEdit(this), "dtTo");
    btnRefresh = form::named(new QToolButton(this), "btnRefresh");
    btnRefresh->setDefaultAction(aRefreshe);
    ToolBar1 = form::toolBar(this, "ToolBar1", {aNew, aEdit, aCopy, nullptr, aDel, nullptr});
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    EhGridFilter1 = form::named(new TEhGridFilter(this), "EhGridFilter1");
    EhGridFilter1->SetCaption(QStringLiteral("Фильтр"));

    RxDBGrid1 = form::named(new DataGrid(this), "RxDBGrid1");
    RxDBGrid1->setReadOnly(true);
    RxDBGrid1->setRowHighlight(true);
    RxDBGrid1->setAllowedSelections(DataGrid::AllowRows);
    RxDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    AddInvColumns(RxDBGrid1, kColumns);
    // Orders whose plan is not approved yet stand out.
    RxDBGrid1->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        style.bold = cell.rowView.value(u"CheckDate").isNullOrEmpty();
    });
    RxDBGrid1->setDataSet(&cdsPrjList);
    // Attached after the grid has its dataset.
    EhGridFilter1->SetDBGrid(RxDBGrid1);
    pmGrid = form::menu(this, "pmGrid",
                        {aEdit, nullptr, aSetCheckDate, aUnSetCheckDate, nullptr, aSetCheckDateFact,
                         aUnSetCheckDateFact, nullptr, aDel});

    // The filter panel stands beside the tool bar in a layout, not in it: its width changes as its
    // editors come and go.
    form::on(this,
             form::column({form::row({form::label(QStringLiteral("Дата &с"), dtFrom), dtFrom,
                                      form::label(QStringLiteral("&по"), dtTo), dtTo, btnRefresh, form::Stretch{1}},
                                     {QMargins(4, 2, 4, 2), -1}),
                           form::row({ToolBar1, EhGridFilter1, form::Stretch{1}}, {QMargins(0, 0, 4, 0), 4}),
                           {RxDBGrid1, 1}},
                          {QMargins(), 0}));
}

void TInvList::wire()
{
    connectCommand(aNew, [this] { NewOrder(); });
    connectCommand(aEdit, [this] { EditOrder(); });
    connectCommand(aCopy, [this] { CopyOrder(); });
    connectCommand(aDel, [this] { DeleteOrder(); });
    connectCommand(aSetCheckDate, [this] { SetPlanVisa(true); });
    connectCommand(aUnSetCheckDate, [this] { SetPlanVisa(false); });
    connectCommand(aSetCheckDateFact, [this] { SetFactVisa(true); });
    connectCommand(aUnSetCheckDateFact, [this] { SetFactVisa(false); });
    connectCommand(aRefreshe, [this] { Refresh(); });
    connect(RxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGrid->popup(RxDBGrid1->mapToGlobal(pos)); });
    // Sorts only for the four kSortable fields, compared case-insensitively; clicks on any other
    // title do nothing.
    connect(RxDBGrid1, &DataGrid::titleClicked, this, [this](int column) {
        const QString &field = RxDBGrid1->column(column).fieldName();
        for (const char16_t *f : kSortable)
            if (field.compare(QString::fromUtf16(f), Qt::CaseInsensitive) == 0)
                SortGridEhByColumn(RxDBGrid1, column, kId);
    });
    // Opens the order only when aEdit is enabled for the current row.
    connect(RxDBGrid1, &DataGrid::dataDoubleClicked, this, [this] {
        if (aEdit->isEnabled())
            runGuarded([this] { EditOrder(); });
    });
    // The filter goes on the inner view, which receives the key presses, not on the grid widget.
    RxDBGrid1->view()->installEventFilter(this);
    connect(&cdsPrjList, &ClientDataSet::currentRowChanged, this, &TInvList::updateActions);
    connect(&cdsPrjList, &ClientDataSet::reset, this, &TInvList::updateActions);
    connect(&cdsPrjList, &ClientDataSet::rowChanged, this, &TInvList::updateActions);
}

bool TInvList::eventFilter(QObject *watched, QEvent *event)
{
    // Enter opens the current order and is consumed. When aEdit is disabled, the key passes on to
    // the view unchanged.
    if (watched == RxDBGrid1->view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && aEdit->isEnabled()) {
            runGuarded([this] { EditOrder(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<InvListRow> TInvList::currentRow() const
{
    // No row means the dataset is closed, empty or has no current record; currentId then gives 0.
    if (!cdsPrjList.isActive() || cdsPrjList.isEmpty() || cdsPrjList.currentRow() < 0)
        return std::nullopt;
    // The three flags invListCommands decides by: plan visa set, fact visa set, fact sent.
    return InvListRow{!cdsPrjList.value(u"CheckDate").isNullOrEmpty(),
                      !cdsPrjList.value(u"CheckDateFact").isNullOrEmpty(),
                      !cdsPrjList.value(u"SendFact").isNullOrEmpty()};
}

void TInvList::updateActions()
{
    const InvListCommands c = invListCommands(currentRow());
    aEdit->setEnabled(c.edit);
    aCopy->setEnabled(c.copy);
    aDel->setEnabled(c.del);
    aSetCheckDate->setEnabled(c.setPlan);
    aUnSetCheckDate->setEnabled(c.unsetPlan);
    aSetCheckDateFact->setEnabled(c.setFact);
    aUnSetCheckDateFact->setEnabled(c.unsetFact);
}

int TInvList::currentId() const
{
    // 0 doubles as "no order". EditOrder, CopyOrder and runServerCommand do nothing on it.
    return currentRow() ? int(cdsPrjList.value(kId).toInt()) : 0;
}

void TInvList::Refresh(int locateId)
{
    // Taken before the close, so the reload returns to the same order unless the caller names
    // another one.
    const int id = locateId != 0 ? locateId : currentId();
    WaitCursor wait;
    cdsPrjList.close();
    // The connection is fetched from the current session on every reload.
    cdsPrjList.setConnection(&CurrentSession()->rsCA());
    cdsPrjList.setParamValue(QStringLiteral("@DateFrom"), DayBound(DateTime::fromDate(dtFrom->date()), false));
    cdsPrjList.setParamValue(QStringLiteral("@DateTo"), DayBound(DateTime::fromDate(dtTo->date()), true));
    cdsPrjList.open();
    // "№№" shows the order's number in the accounting system.
    cdsPrjList.fieldByName(kId).setTextHandler(
        [](const RowView &row, const Value &) { return row.value(u"ID_Main").toString(); });
    for (const char16_t *f : {u"DateCreate", u"CheckDate", u"CheckDateFact"})
        cdsPrjList.fieldByName(f).setDisplayFormat(QStringLiteral("yyyy-mm-dd"));
    // The panel picks its editor by the field's type, which the first load brings.
    if (EhGridFilter1->ChosenColumn() < 0)
        EhGridFilter1->SetField(QStringLiteral("SPrjNum"));
    // An order outside the new period is not an error; the locate simply does not find it.
    if (id != 0)
        cdsPrjList.locate(kId, Value(id));
    updateActions();
}

void TInvList::orderSaved(int id)
{
    // Called from the order window's saved signal, outside any command handler, so errors go
    // through runGuarded here.
    runGuarded([this, id] { Refresh(id); });
}

void TInvList::NewOrder()
{
    // The list is the opener, so the window's save reaches orderSaved and reloads onto the new
    // order.
    OpenOrder(this, NewRecordId, false);
}

void TInvList::EditOrder()
{
    if (const int id = currentId())
        OpenOrder(this, id, false);
}

void TInvList::CopyOrder()
{
    // copy = true: the window loads this order and turns it into a new one.
    if (const int id = currentId())
        OpenOrder(this, id, true);
}

void TInvList::runServerCommand(InvListCommand command)
{
    using Visa = InvListServerCommand::Visa;
    const int id = currentId();
    // Maps the command to its server method, its question and its visa kind.
    const InvListServerCommand c = invListServerCommand(command);
    if (!id || !ask(c.question))
        return;
    WaitCursor wait;
    QList<Value> args{Value(id)};
    // A visa command adds a second argument: the current date and time to set it, or null to clear
    // it. For example, SetPlan sends (id, now), UnsetPlan sends (id, null), and Delete sends (id)
    // alone.
    if (c.visa != Visa::None)
        args << (c.visa == Visa::Set ? Value(DateTime::fromQDateTime(QDateTime::currentDateTime())) : Value::null());
    CurrentSession()->rsCA().call(c.method, args);
    // A deleted order is gone: the list stays where it was.
    Refresh(c.visa == Visa::None ? 0 : id);
}

void TInvList::DeleteOrder()
{
    // These methods are public, so each one checks its action's enabled state again before calling
    // the server.
    if (aDel->isEnabled())
        runServerCommand(InvListCommand::Delete);
}

void TInvList::SetPlanVisa(bool on)
{
    if (on ? aSetCheckDate->isEnabled() : aUnSetCheckDate->isEnabled())
        runServerCommand(on ? InvListCommand::SetPlan : InvListCommand::UnsetPlan);
}

void TInvList::SetFactVisa(bool on)
{
    if (on ? aSetCheckDateFact->isEnabled() : aUnSetCheckDateFact->isEnabled())
        runServerCommand(on ? InvListCommand::SetFact : InvListCommand::UnsetFact);
}

void ShowOrderList()
{
    // The right is demanded before any window is raised or made.
    CurrentSession()->DemandRight(RightOrderCosting);
    // A second call raises the open list instead of making another.
    if (TInvList *open = listWindow()) {
        BringMdiChildToFront(open);
        return;
    }
    // Owned by the MDI window (or, standing alone, freed on close).
    auto *window = new TInvList;
    // Tracked before the first load, so instance() already finds the window during Refresh.
    listWindow() = window;
    try {
        window->Refresh();
    } catch (...) {
        // If the first load fails, the window is deleted, its destructor clears the tracker, and
        // the error propagates.
        delete window;
        throw;
    }
    ShowMdiChild(MainMdiArea(), window, window->style()->standardIcon(QStyle::SP_FileDialogListView));
    // After the child window's activation, which gives the focus back to the filter's editor.
    QTimer::singleShot(0, window->RxDBGrid1, [grid = window->RxDBGrid1] { grid->setFocus(); });
}

void NewOrderFromMain()
{
    CurrentSession()->DemandRight(RightOrderCosting);
    // With no list open, instance() is nullptr, so no listener is connected and the saved order
    // reloads nothing.
    OpenOrder(TInvList::instance(), NewRecordId, false);
}

} // namespace vl
