/*
 * Shows the counteragents of one business and group in a grid that is filtered by name, sorted by
 * a title click, dragged onto a group tree and exported to Excel, with an optional pane of the
 * current counteragent's comments below it. LoadContrAgents stores the query parameters and
 * reopen() reads "dsCAgent" with them. Every reload, row change or filter runs updateActions(),
 * reloads the comments and emits contrAgentChanged(). The commands read the stored business, group
 * and read-only flag, and they end in reopen() or Refresh(), so the list and the enabled actions
 * are always worked out from the same state.
 */
#include "frCntrAgentList.h"

#include "carules.h"
#include "uFormApi_CA.h"

#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncEh.h"
#include "common/formbuilder.h"
#include "common/regstore.h"
#include "gridtools/foMyFuncEhExcel.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

namespace vl {

namespace {

// Last part of the registry key the grid layout and height are kept under, after the owning form's
// key.
const QString kClass = QStringLiteral("TfCntrAgentList");

} // namespace

// A grid has one style hook, so this and StyleCommentRows each replace whatever hook the grid had
// before.
void StyleDisabledRows(DataGrid *grid)
{
    grid->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        if (cell.rowView.value(u"Disabled").toBool())
            style.greyStruck();
    });
}

// The number goes into the unbound "№№" column (empty field name) before the selection check, so
// selected rows keep their number: row 0 shows "1", row 4 shows "5".
void StyleCommentRows(DataGrid *grid)
{
    grid->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        if (cell.column.fieldName().isEmpty())
            style.text = QString::number(cell.row + 1);
        if (cell.selected)
            return;
        // Only -1 and 1 are coloured; any other type, and every selected row, keeps the grid's
        // normal colours.
        const qint64 type = cell.rowView.value(u"CommentType").toInt();
        if (type == -1)
            style.textColor = QColor(Qt::red);
        else if (type == 1)
            style.textColor = QColor(0, 128, 0);
    });
}

TfCntrAgentList::TfCntrAgentList(QWidget *parent) : QWidget(parent)
{
    Q_ASSERT(CurrentSession());
    setObjectName(QStringLiteral("fCntrAgentList"));
    cdsCAgent.setConnection(&CurrentSession()->rsCA());
    cdsCAgent.setProviderName(QStringLiteral("dsCAgent"));
    // The filter reads the edit's current text each time a row is tested, so applyFilter() only
    // has to switch filtering back on for new text to take effect.
    cdsCAgent.onFilterRecord = [this](const RowView &row) {
        return nameFilterPasses(edFilter->text(), row.value(u"Name").toString());
    };
    cdsComment.setConnection(&CurrentSession()->rsCA());
    cdsComment.setProviderName(QStringLiteral("dsCAComment"));

    QStyle *st = style();
    // Only actions with a key are added to this widget. Their context keeps Insert, F5 and Ctrl+A
    // inside this list, so they do not fire while focus is in another pane of the same window.
    const auto action = [this](const char *name, const QString &text, const QIcon &icon, const QKeySequence &key) {
        auto *a = new QAction(icon, text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        return a;
    };
    aNew = action("aNew", QStringLiteral("Создать"), st->standardIcon(QStyle::SP_FileIcon), Qt::Key_Insert);
    aProperty = action("aProperty", QStringLiteral("Редактировать"), QIcon(), QKeySequence());
    aRefreshe = action("aRefreshe", QStringLiteral("Обновить"), st->standardIcon(QStyle::SP_BrowserReload), Qt::Key_F5);
    aSetGrp =
        action("aSetGrp", QStringLiteral("Поместить в группу"), st->standardIcon(QStyle::SP_DirIcon), QKeySequence());
    aSelAll = action("aSelAll", QStringLiteral("Выделить все"), QIcon(), QKeySequence(Qt::CTRL | Qt::Key_A));
    aExcelExp = action("aExcelExp", QStringLiteral("Экспортировать в Excel"), QIcon(), QKeySequence());

    ToolBar1 = form::toolBar(this, "ToolBar1", {aNew, aRefreshe});
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    edFilter = form::named(new QLineEdit, "edFilter");
    lbFilter = form::named(form::label(QStringLiteral("Наименование:"), edFilter), "lbFilter");

    RxDBGrid1 = form::named(new DataGrid, "RxDBGrid1");
    RxDBGrid1->setReadOnly(true);
    RxDBGrid1->setAllowedSelections(DataGrid::AllowRows);
    RxDBGrid1->addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 175);
    RxDBGrid1->addColumn(QStringLiteral("CAGroupName"), QStringLiteral("Группа"), 199);
    RxDBGrid1->setDataSet(&cdsCAgent);
    StyleDisabledRows(RxDBGrid1);
    RxDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    dbgComment = form::named(new DataGrid, "dbgComment");
    dbgComment->setReadOnly(true);
    dbgComment->addColumn(QString(), QStringLiteral("№№"), 32);
    dbgComment->addColumn(QStringLiteral("Comment"), QStringLiteral("Комментарий"), 400).setWordWrap(true);
    dbgComment->setDataSet(&cdsComment);
    StyleCommentRows(dbgComment);
    // Hidden until a host calls setShowComments(true); loadComments() reads nothing while it is
    // hidden.
    dbgComment->hide();
    lbStatus = form::named(new QLabel, "lbStatus");

    Splitter1 = form::splitter(Qt::Vertical, "Splitter1", {RxDBGrid1, dbgComment});
    Splitter1->setStretchFactor(0, 1);
    form::on(this,
             form::column({ToolBar1, form::row({lbFilter, {edFilter, 1}}, {{4, 2, 4, 2}, 4}), {Splitter1, 1}, lbStatus},
                          {{}, 2}));

    PopupMenu1 = form::menu(this, "PopupMenu1", {aNew, aExcelExp, nullptr, aSelAll, aSetGrp});

    connectCommand(aNew, [this] { NewContrAgent(); });
    connectCommand(aProperty, [this] { EditCurrent(); });
    connectCommand(aRefreshe, [this] { Refresh(); });
    connectCommand(aSetGrp, [this] { MoveToGroup(); });
    connectCommand(aSelAll, [this] { RxDBGrid1->selectAll(); });
    connectCommand(aExcelExp, [this] { ExportToExcel(); });
    connect(RxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(RxDBGrid1->mapToGlobal(pos)); });
    connect(edFilter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(RxDBGrid1, &DataGrid::titleClicked, this, [this](int column) {
        SortByField(&cdsCAgent, RxDBGrid1->column(column).fieldName());
        RxDBGrid1->updateTitles();
    });
    // With editing allowed a double click opens the editor; in a read-only list it tells a
    // choosing host that this row was picked.
    connect(RxDBGrid1, &DataGrid::dataDoubleClicked, this, [this] {
        if (aProperty->isEnabled())
            runGuarded([this] { EditCurrent(); });
        else
            emit contrAgentActivated();
    });
    // Each move to another row refreshes the enabled commands and the comments, then tells hosts
    // the current counteragent may have changed.
    connect(&cdsCAgent, &ClientDataSet::currentRowChanged, this, [this] {
        updateActions();
        loadComments();
        emit contrAgentChanged();
    });
    connect(&cdsCAgent, &ClientDataSet::reset, this, [this] { updateActions(); });
    // The viewports are watched so that the drag code in eventFilter() sees presses before the
    // grid changes its selection. The frozen columns have their own viewport, so both are watched.
    for (QTableView *view : {RxDBGrid1->view(), RxDBGrid1->frozenView()})
        view->viewport()->installEventFilter(this);
    updateActions();
}

TfCntrAgentList::~TfCntrAgentList()
{
    // The layout and height are written only when showEvent() found an owning form and built
    // m_key.
    runGuarded([this] {
        if (!m_key.isEmpty()) {
            SaveGridLayout(RxDBGrid1, m_key);
            registry().writeInteger(m_key, QStringLiteral("Height"), height());
            registry().flush();
        }
    });
    // The datasets are members and are destroyed before QWidget's destructor deletes the child
    // grids, so the grids are detached here and never refer to a destroyed dataset.
    RxDBGrid1->setDataSet(nullptr);
    dbgComment->setDataSet(nullptr);
}

void TfCntrAgentList::showEvent(QShowEvent *event)
{
    // This runs only on the first show, because the owning form is only known once the widget sits
    // in a window. The key is the owner's key followed by "\TfCntrAgentList".
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        if (QWidget *owner = GetOwnerForm(this)) {
            m_key = FormKey(owner) + u'\\' + kClass;
            RestoreGridLayout(RxDBGrid1, m_key);
        }
    }
    QWidget::showEvent(event);
}

void TfCntrAgentList::LoadContrAgents(const Value &locate, const Value &business, const Value &disabled,
                                      const Value &isOwn, const Value &group, bool readOnly, bool showToolbar)
{
    m_business = business;
    m_disabled = disabled;
    m_isOwn = isOwn;
    m_group = group;
    m_readOnly = readOnly;
    ToolBar1->setVisible(showToolbar);
    reopen(locate);
}

void TfCntrAgentList::reopen(const Value &locate)
{
    cdsCAgent.close();
    // Selected row numbers belong to the old rows and would point at other counteragents after the
    // reload.
    RxDBGrid1->clearSelection();
    cdsCAgent.setParamValue(QStringLiteral("@id_business"), m_business);
    cdsCAgent.setParamValue(QStringLiteral("@Disabled"), m_disabled);
    cdsCAgent.setParamValue(QStringLiteral("@isOwn"), m_isOwn);
    cdsCAgent.setParamValue(QStringLiteral("@id_CAGroup"), m_group);
    cdsCAgent.setParamValue(QStringLiteral("@id_User"), CurrentSession()->id_User);
    cdsCAgent.open();
    // A null or empty locate leaves the dataset on whatever row it opens on.
    if (!locate.isNullOrEmpty())
        cdsCAgent.locate(QStringLiteral("id_ContrAgent"), locate);
    updateActions();
    loadComments();
    emit contrAgentChanged();
}

Value TfCntrAgentList::CurrentId() const
{
    if (!cdsCAgent.isActive() || cdsCAgent.isEmpty())
        return Value::null();
    return cdsCAgent.value(u"id_ContrAgent");
}

QString TfCntrAgentList::CurrentName() const
{
    if (!cdsCAgent.isActive() || cdsCAgent.isEmpty())
        return QString();
    return cdsCAgent.value(u"Name").toString();
}

bool TfCntrAgentList::LocateContrAgent(const Value &id)
{
    // A closed list, a null id or an id of zero or less is refused without searching; otherwise
    // the result is whether locate found the row.
    if (!cdsCAgent.isActive() || id.isNullOrEmpty() || id.toInt() <= 0)
        return false;
    return cdsCAgent.locate(QStringLiteral("id_ContrAgent"), id);
}

void TfCntrAgentList::setShowComments(bool on)
{
    m_showComments = on;
    dbgComment->setVisible(on);
    loadComments();
}

void TfCntrAgentList::loadComments()
{
    if (!m_showComments)
        return;
    cdsComment.close();
    // For an empty list CurrentId() is null, so the query runs with a null counteragent.
    cdsComment.setParamValue(QStringLiteral("@id_ContrAgent"), CurrentId());
    cdsComment.open();
}

void TfCntrAgentList::NewContrAgent()
{
    if (!aNew->isEnabled())
        return;
    // A refusal from the rules is thrown as an error, and the action's default handler shows it.
    if (const auto refusal = caCreateRefusal(CurrentSession()->isPPP, m_group))
        throw Error(*refusal);
    int id = NewRecordId;
    int business = int(m_business.toInt());
    // reopen() gets id as it stands after the dialog returns, so the reloaded list moves to that
    // row.
    if (EditContrAgent(id, business, false, m_group))
        reopen(id);
}

void TfCntrAgentList::EditCurrent()
{
    if (!aProperty->isEnabled())
        return;
    int id = int(CurrentId().toInt());
    // A null or empty business is passed to the editor as 0.
    int business = int(m_business.isNullOrEmpty() ? 0 : m_business.toInt());
    if (EditContrAgent(id, business, cdsCAgent.value(u"isOwn").toBool(), m_group))
        Refresh();
}

void TfCntrAgentList::Refresh()
{
    reopen(CurrentId());
}

void TfCntrAgentList::MoveToGroup()
{
    if (!aSetGrp->isEnabled())
        return;
    Value group(GroupNone);
    QString name;
    if (!SelectCAGroup(m_business, group, name, true, true, true))
        return;
    const Value current = CurrentId();
    QList<Value> ids;
    const int idField = cdsCAgent.fieldIndex(u"id_ContrAgent");
    // Every selected row is moved. With no selection only the current row is moved: two selected
    // rows give two ContrAgentSetGrp calls, none gives one call.
    for (int row : RxDBGrid1->selectedRows())
        ids << cdsCAgent.valueAt(row, idField);
    if (ids.isEmpty())
        ids << current;
    // Errors stop the remaining moves; the list is read again in any case.
    auto refresh = qScopeGuard([&] { runGuarded([&] { reopen(current); }); });
    for (const Value &id : std::as_const(ids)) {
        QList<Value> args{id, group};
        CurrentSession()->rsCA().call(QStringLiteral("ContrAgentSetGrp"), args);
    }
}

void TfCntrAgentList::ExportToExcel()
{
    if (aExcelExp->isEnabled())
        ExportRxGridToExcel(RxDBGrid1, QStringLiteral("Контрагенты"));
}

void TfCntrAgentList::updateActions()
{
    // A closed list counts as zero rows, so only commands allowed on an empty list stay enabled.
    const int rows = cdsCAgent.isActive() ? cdsCAgent.recordCount() : 0;
    const CaListCommands c = caListCommands(m_business, rows, m_readOnly);
    aNew->setEnabled(c.create);
    aProperty->setEnabled(c.edit);
    aSetGrp->setEnabled(c.toGroup);
    aExcelExp->setEnabled(c.excel);
    aSelAll->setEnabled(rows > 0);
    lbStatus->setText(caListStatus(rows));
}

void TfCntrAgentList::applyFilter()
{
    // Filtering goes off first; it is switched on again only for non-blank text, so a blank filter
    // shows every row.
    cdsCAgent.setFiltered(false);
    cdsCAgent.setFilterCaseInsensitive(true);
    if (!edFilter->text().trimmed().isEmpty())
        cdsCAgent.setFiltered(true);
    updateActions();
    emit contrAgentChanged();
}

DraggedLCObjects TfCntrAgentList::DraggedRows(int row) const
{
    DraggedLCObjects rows;
    rows.kind = LCCounteragent;
    // A row outside the list gives a set with no objects, which the press handler treats as
    // nothing to drag.
    if (!cdsCAgent.isActive() || row < 0 || row >= cdsCAgent.recordCount())
        return rows;
    // A press on a selected row carries the whole selection; a press on an unselected row carries
    // that row only.
    const QList<int> which = RxDBGrid1->isRowSelected(row) ? RxDBGrid1->selectedRows() : QList<int>{row};
    const int id = cdsCAgent.fieldIndex(u"id_ContrAgent");
    const int business = cdsCAgent.fieldIndex(u"id_business");
    const int group = cdsCAgent.fieldIndex(u"id_CAGroup");
    for (int r : which)
        rows.objects.append({cdsCAgent.valueAt(r, id), cdsCAgent.valueAt(r, business), cdsCAgent.valueAt(r, group)});
    return rows;
}

bool TfCntrAgentList::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressRows = {};
        // Right clicks and read-only lists start no drag, because m_pressRows stays empty.
        if (mouse->button() != Qt::LeftButton || m_readOnly)
            break;
        auto *viewport = static_cast<QWidget *>(watched);
        const GridCoord at = RxDBGrid1->cellAt(viewport->mapTo(RxDBGrid1, mouse->position().toPoint()));
        // Taken before the grid handles the press, which changes the selection.
        if (at.area == GridCoord::Area::Data && at.row >= 0) {
            m_pressPos = mouse->position().toPoint();
            m_pressRows = DraggedRows(at.row);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || m_pressRows.objects.isEmpty())
            break;
        // The drag starts only after the pointer has moved at least the platform's drag distance,
        // measured as |dx|+|dy|: from (10,10) to (13,12) the distance is 5.
        if ((mouse->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            break;
        // The rows are cleared before exec() so that later moves of the same press cannot start a
        // second drag.
        DraggedLCObjects rows = std::move(m_pressRows);
        m_pressRows = {};
        auto *drag = new QDrag(RxDBGrid1); // the tree accepts rows of its linked grid only
        drag->setMimeData(makeLCObjectsMime(rows).release());
        drag->exec(Qt::MoveAction);
        // The move is consumed so the grid does not also treat it as extending its selection.
        return true;
    }
    case QEvent::MouseButtonRelease: m_pressRows = {}; break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl
