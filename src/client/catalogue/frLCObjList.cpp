/*
 * Builds a two-pane frame: a group tree on the left, made by the factory a member passes, and a
 * read-only, filterable grid on the right that shows the selected group's objects from a data set
 * reading the Setup's provider. When the tree announces a group change, the frame stores that
 * group in the registry and reloads the data set with the group's business and id. The data set's
 * row and reset signals then re-enable the actions and announce the current object. Add, edit,
 * move-to-group and refresh go through a dialog and a server call named in Setup, then reload and
 * move back to the object's row. Mouse presses on the grid's viewports are caught to record the
 * rows a drag will carry before the grid changes its selection. The tree's width and the grid
 * layout are kept in the registry.
 */
#include "frLCObjList.h"

#include "frGroupTree.h"
#include "uUnGroupSelect.h"

#include "common/emptynote.h"
#include "common/foMyFuncDs.h"
#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncEh.h"
#include "common/regstore.h"
#include "common/uInputBox_LCObj.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

namespace vl {

namespace {

// Whatever is typed into the name filter is turned into capitals.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Every input is accepted and upper-cased in place, so the edit shows capitals; onFilterRecord
    // upper-cases both sides again anyway.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Registry value holding the tree panel's width; it is read in the constructor and written in the
// destructor under the className key.
const QString kPanel2Width = QStringLiteral("Panel2Width");

// Column widths of the design were set for a smaller font; they grow with the font in use.
int designWidth(const QWidget *w, int width)
{
    // Assumes a 6-pixel average character and never shrinks the width. Example: an average of 9
    // pixels gives a scale of 1.5, so 165 becomes int(247.5 + 0.5) = 248; an average of 5 pixels
    // keeps the scale at 1.
    const double scale = std::max(1.0, w->fontMetrics().averageCharWidth() / 6.0);
    return int(width * scale + 0.5);
}

} // namespace

// Requires a current session, because the data set's connection comes from it.
TfLCObjList::TfLCObjList(Setup setup, const TreeFactory &makeTree, QWidget *parent)
    : QWidget(parent), m_setup(std::move(setup))
{
    Q_ASSERT(CurrentSession());
    // The trimmed name is also the registry key under which lastGroup and rememberGroup keep
    // LastGroup. The splitter width and the grid layout use the full className instead.
    setObjectName(m_setup.className.mid(1)); // "fWHList" for TfWHList
    cdsList.setConnection(&CurrentSession()->rsCA());
    cdsList.setProviderName(m_setup.provider);
    // "@id_User" and "@UID" go as 0 unless a member sets them.
    for (const char *name : {"@ID_Business", "@id_User", "@UID", "@id_Group"})
        cdsList.setParamValue(QString::fromLatin1(name), Value(0));
    // A row passes when its Name contains the trimmed, upper-cased filter text. An empty needle
    // would pass every row, but applyFilter switches filtering on only when the text is not blank.
    cdsList.onFilterRecord = [this](const RowView &row) {
        const QString needle = FilterEdit->text().trimmed().toUpper();
        return row.value(u"Name").toString().toUpper().contains(needle);
    };

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *leftLayout = new QVBoxLayout(Panel2);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The member's factory decides which group tree this is. The tree is parented to Panel2, so
    // the splitter's first pane is the tree.
    fGroup = makeTree(Panel2);
    fGroup->setObjectName(QStringLiteral("fGroup"));
    leftLayout->addWidget(fGroup);

    auto *right = new QWidget(Splitter1);
    right->setObjectName(QStringLiteral("Panel1"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);

    ToolBar1 = new QToolBar(right);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    rightLayout->addWidget(ToolBar1);

    auto *filterStrip = new QHBoxLayout;
    filterStrip->setContentsMargins(4, 2, 4, 2);
    lbFilter = new QLabel(m_setup.filterLabel, right);
    lbFilter->setObjectName(QStringLiteral("lbFilter"));
    FilterEdit = new QLineEdit(right);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterEdit->setValidator(new UpperCaseValidator(FilterEdit));
    lbFilter->setBuddy(FilterEdit);
    filterStrip->addWidget(lbFilter);
    filterStrip->addWidget(FilterEdit, 1);
    rightLayout->addLayout(filterStrip);

    RxDBGrid1 = new DataGrid(right);
    RxDBGrid1->setObjectName(QStringLiteral("RxDBGrid1"));
    RxDBGrid1->setReadOnly(true);
    RxDBGrid1->setAllowedSelections(DataGrid::AllowRows);
    RxDBGrid1->addColumn(QStringLiteral("Name"), m_setup.nameTitle, designWidth(RxDBGrid1, 165));
    RxDBGrid1->addColumn(QStringLiteral("GroupName"), QStringLiteral("Группа"), designWidth(RxDBGrid1, 110));
    RxDBGrid1->addColumn(QStringLiteral("BusinessName"), QStringLiteral("Бизнес"), designWidth(RxDBGrid1, 178));
    RxDBGrid1->setDataSet(&cdsList);
    new EmptyNote(RxDBGrid1, &cdsList, QStringLiteral("Список пуст"));
    // Own objects (no "ID_Main") stand out in bold.
    RxDBGrid1->setCellStyleHook(
        [](const GridCellInfo &cell, GridCellStyle &style) { style.bold = cell.rowView.isNull(u"ID_Main"); });
    RxDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    rightLayout->addWidget(RxDBGrid1, 1);

    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // Defaults to 220 when nothing is stored. std::max keeps a stored 0 or negative width from
    // collapsing the pane, and the stretch factors give the right pane any extra room.
    const int panelWidth = registry().readInteger(regKey(m_setup.className), kPanel2Width).value_or(220);
    Splitter1->setSizes({std::max(panelWidth, 10), 600});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    // The list's commands are bound to the right side only: the tree has keys of its own.
    QStyle *st = style();
    // A shortcut is attached to the right panel with WidgetWithChildrenShortcut, so it fires only
    // while focus is inside the list side. An action with an empty key, such as aToGroup, is not
    // added to the panel at all and is reached through the popup menu.
    const auto makeAction = [right](const char *name, const QString &text, const QIcon &icon, const QKeySequence &key) {
        auto *a = new QAction(icon, text, right);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            right->addAction(a);
        }
        return a;
    };
    aAdd = makeAction("aAdd", QStringLiteral("Добавить"), st->standardIcon(QStyle::SP_FileIcon),
                      QKeySequence(Qt::Key_Insert));
    aEdit = makeAction("aEdit", QStringLiteral("Редактировать"), st->standardIcon(QStyle::SP_FileDialogDetailedView),
                       QKeySequence(Qt::Key_F2));
    aToGroup = makeAction("aToGroup", QStringLiteral("Поместить в группу"), st->standardIcon(QStyle::SP_DirIcon),
                          QKeySequence());
    aSelectAll = makeAction("aSelectAll", QStringLiteral("Выбрать все"), QIcon(), QKeySequence::SelectAll);
    aRefresh = makeAction("aRefresh", QStringLiteral("Обновить"), st->standardIcon(QStyle::SP_BrowserReload),
                          QKeySequence(Qt::Key_F5));
    connectCommand(aAdd, [this] { AddObject(); });
    connectCommand(aEdit, [this] { EditObject(); });
    connectCommand(aToGroup, [this] { MoveToGroup(); });
    connectCommand(aSelectAll, [this] { SelectAllRows(); });
    connectCommand(aRefresh, [this] { RefreshList(); });

    // Only add, edit and refresh get toolbar buttons; aToGroup and aSelectAll appear in the
    // context menu alone.
    for (QAction *a : {aAdd, aEdit, aRefresh}) {
        ToolBar1->addAction(a);
        if (auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(a)))
            b->setMinimumSize(84, 36);
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(aAdd);
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({aToGroup, aSelectAll});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(aEdit);
    connect(RxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(RxDBGrid1->mapToGlobal(pos)); });

    // The group is remembered before reloading, so the next ShowObjects without an object to
    // locate opens on it.
    connect(fGroup, &TfGroupTree::groupChanged, this, [this] {
        runGuarded([this] {
            rememberGroup();
            ReloadList();
        });
    });
    connect(FilterEdit, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Sorts cdsList by the clicked column's field, then redraws the titles so the header reflects
    // the new order.
    connect(RxDBGrid1, &DataGrid::titleClicked, this, [this](int column) {
        SortByField(&cdsList, RxDBGrid1->column(column).fieldName());
        RxDBGrid1->updateTitles();
    });
    // An editable list edits the row; otherwise the host may take it (the selector's OK).
    connect(RxDBGrid1, &DataGrid::dataDoubleClicked, this, [this] {
        // aEdit is enabled only for an own row in a writable list; anything else goes to the host
        // as objectActivated.
        if (aEdit->isEnabled())
            runGuarded([this] { EditObject(); });
        else
            emit objectActivated();
    });
    // Editability depends on the current row's ID_Main, so it is re-evaluated on every row change.
    connect(&cdsList, &ClientDataSet::currentRowChanged, this, [this] {
        updateActions();
        emit currentObjectChanged();
    });
    connect(&cdsList, &ClientDataSet::reset, this, [this] { updateActions(); });

    // Mouse events arrive at both views' viewports, which is why the drag tracking filters those.
    // Key presses arrive at the main view itself, which is filtered for Enter.
    for (QTableView *view : {RxDBGrid1->view(), RxDBGrid1->frozenView()})
        view->viewport()->installEventFilter(this);
    RxDBGrid1->view()->installEventFilter(this);
    updateActions();
}

// Saves the tree width, and the grid layout when showEvent found an owner form. The save is done
// under runGuarded.
TfLCObjList::~TfLCObjList()
{
    runGuarded([this] {
        registry().writeInteger(regKey(m_setup.className), kPanel2Width, Panel2->width());
        if (!m_gridKey.isEmpty())
            SaveGridLayout(RxDBGrid1, m_gridKey);
        registry().flush();
    });
    // cdsList is destroyed before QWidget deletes the grid as a child, so the grid is detached
    // first to avoid holding a dead data set.
    RxDBGrid1->setDataSet(nullptr);
}

// Runs its body once per frame. The owner form is looked up at first show, so the grid key becomes
// FormKey(owner) + "\" + className. With no owner, m_gridKey stays empty and the destructor skips
// the grid save.
void TfLCObjList::showEvent(QShowEvent *event)
{
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        if (QWidget *owner = GetOwnerForm(this)) {
            m_gridKey = FormKey(owner) + u'\\' + m_setup.className;
            RestoreGridLayout(RxDBGrid1, m_gridKey);
        }
    }
    QWidget::showEvent(event);
}

void TfLCObjList::ShowObjects(const Value &business, const Value &locate, bool readOnly, bool showToolBar,
                              bool showBsnColumn)
{
    // Reset on every call; it stays -1 when neither the argument nor the server supplies a
    // business.
    m_business = Value(-1);
    m_readOnly = readOnly;
    aAdd->setEnabled(!readOnly);
    ToolBar1->setVisible(showToolBar);
    if (DataGridColumn *c = RxDBGrid1->findColumnByField(u"BusinessName"))
        c->setVisible(showBsnColumn);

    // Without an object to locate, the tree opens on the last chosen group, or on the full list
    // when none was stored.
    if (locate.isNullOrEmpty()) {
        if (!business.isNullOrEmpty())
            m_business = business;
        fGroup->ShowGroups(RxDBGrid1, Value(listStartGroup(lastGroup())), m_business, readOnly, showToolBar, true, true,
                           -1);
        // The group chosen last is not in this business's tree: the full list.
        if (!fGroup->SelectedGroup())
            fGroup->LocateGroup(Value(GroupFullList));
        updateActions();
        return;
    }
    // The server call fills the two null slots: args[1] receives the business and args[2] the
    // group. Any result other than 1 leaves the tree and list as they were.
    QList<Value> args{locate, Value::null(), Value::null()};
    const Value found = CurrentSession()->rsCA().call(m_setup.bsnMethod, args);
    if (!(found == Value(1)))
        return;
    m_business = args.at(1);
    fGroup->ShowGroups(RxDBGrid1, args.at(2), m_business, readOnly, showToolBar, true, true, -1);
    LocateObject(locate);
    updateActions();
}

// Example: nullopt gives GroupFullList; a stored 7 gives 7.
int listStartGroup(std::optional<int> lastChosen)
{
    return lastChosen.value_or(GroupFullList);
}

std::optional<int> TfLCObjList::lastGroup() const
{
    return registry().readInteger(regKey(objectName()), QStringLiteral("LastGroup"));
}

// Nothing is written when the tree has no selected group, so the previous choice survives.
void TfLCObjList::rememberGroup()
{
    const TNodeObj *group = fGroup->SelectedGroup();
    if (!group)
        return;
    registry().writeInteger(regKey(objectName()), QStringLiteral("LastGroup"), group->id);
}

Value TfLCObjList::CurrentObjectId() const
{
    if (!cdsList.isActive() || cdsList.isEmpty())
        return Value::null();
    return cdsList.value(m_setup.idField);
}

QString TfLCObjList::CurrentObjectName() const
{
    if (!cdsList.isActive() || cdsList.isEmpty())
        return QString();
    return cdsList.value(u"Name").toString();
}

bool TfLCObjList::LocateObject(const Value &id)
{
    // A closed list or a null or empty id gives false without searching.
    if (!cdsList.isActive() || id.isNullOrEmpty())
        return false;
    return cdsList.locate(m_setup.idField, id);
}

void TfLCObjList::ReloadList()
{
    // Selected row indexes refer to the old data, so the selection is cleared before the rows
    // change.
    RxDBGrid1->clearSelection();
    const TNodeObj *group = fGroup->SelectedGroup();
    if (group) {
        cdsList.setParamValue(QStringLiteral("@ID_Business"), group->business);
        // The full-list node sends a null group, so the provider is not limited to one group.
        // Example: group id 7 sends 7.
        cdsList.setParamValue(QStringLiteral("@id_Group"),
                              group->id == GroupFullList ? Value::null() : Value(group->id));
        // Members add their own parameters after the shared ones and before the load.
        beforeOpen(cdsList);
        ReloadKeepingRows(cdsList);
    } else {
        // A business node or no selection leaves the list closed, which makes it look empty and
        // disables every row action.
        cdsList.close();
    }
    updateActions();
    emit currentObjectChanged();
}

// With a null id the locate fails and the reload's own current row stays.
void TfLCObjList::reopenAndLocate(const Value &id)
{
    ReloadList();
    LocateObject(id);
}

void TfLCObjList::AddObject()
{
    if (m_readOnly)
        return;
    const int group = fGroup->SelectedGroupId();
    // May throw to refuse the add. SelectedGroupId gives -2 when no group is selected.
    checkAdd(group);
    QString name;
    Value chosen(group);
    // Example: newCaption followed by the business name in double quotes, such as Новый склад -
    // бизнес "X".
    const QString caption = m_setup.newCaption + u'"' + CurrentSession()->GetBsnName(m_business) + u'"';
    if (!InputLCObject(m_setup.lcKind, caption, name, m_business, chosen))
        return;
    // A business of -1 means none was chosen and is sent as null. The dialog may have changed both
    // the name and the group.
    QList<Value> args{name, m_business == Value(-1) ? Value::null() : m_business, chosen};
    Value id;
    try {
        id = CurrentSession()->rsCA().call(m_setup.addMethod, args);
    } catch (...) {
        // The list is re-read even when the server call throws, and the exception is then passed
        // on.
        reopenAndLocate(Value::null());
        throw;
    }
    reopenAndLocate(id);
}

void TfLCObjList::EditObject()
{
    // Repeats the aEdit test, because Enter and double clicks also call EditObject.
    if (!aEdit->isEnabled())
        return;
    const Value id = cdsList.value(m_setup.idField);
    QString name = cdsList.value(u"Name").toString();
    Value group = cdsList.value(m_setup.groupField);
    const Value business = cdsList.value(u"id_business");
    if (!InputLCObject(m_setup.lcKind, m_setup.editCaption, name, business, group))
        return;
    QList<Value> args{id, name, group};
    const Value result = CurrentSession()->rsCA().call(m_setup.editMethod, args);
    // Only a result of 1 reloads the list and returns to the edited row.
    if (result == Value(1))
        reopenAndLocate(id);
}

void TfLCObjList::RefreshList()
{
    // Reloads and keeps the current object current, when it is still in the list.
    reopenAndLocate(CurrentObjectId());
}

Value TfLCObjList::groupDialogBusiness() const
{
    // The rows of one group node all belong to the node's business.
    const Value rowBusiness = cdsList.isActive() && !cdsList.isEmpty() ? cdsList.value(u"id_business") : Value::null();
    // Falls back to the frame's business when the list is closed or empty, or when the row's
    // id_business is null.
    return rowBusiness.isNullOrEmpty() ? m_business : rowBusiness;
}

QList<Value> TfLCObjList::TargetIds() const
{
    QList<Value> ids;
    if (!cdsList.isActive() || cdsList.isEmpty())
        return ids;
    const int idField = cdsList.fieldIndex(m_setup.idField);
    for (int row : RxDBGrid1->selectedRows())
        ids.append(cdsList.valueAt(row, idField));
    // Without a selection the current row is the target, so a non-empty list always yields at
    // least one id.
    if (ids.isEmpty())
        ids.append(cdsList.value(m_setup.idField));
    return ids;
}

void TfLCObjList::MoveToGroup()
{
    if (!aToGroup->isEnabled())
        return;
    // Starts at -1 and is set by the dialog. A false return from SelectLCGroup leaves every object
    // untouched.
    Value group(-1);
    QString name;
    if (!SelectLCGroup(m_setup.groupKind, groupDialogBusiness(), group, Value(-555), true, false, name))
        return;
    const QList<Value> ids = TargetIds();
    // Each object is moved with its own server call.
    for (const Value &id : ids)
        SetObjectGroup(m_setup.lcKind, id, group);
    // Taken before Refresh, because the tree's refresh reloads the list and moves the current row.
    const Value current = CurrentObjectId();
    fGroup->Refresh(); // announces the group again, which re-reads the list
    LocateObject(current);
}

void TfLCObjList::SelectAllRows()
{
    RxDBGrid1->selectAll();
}

void TfLCObjList::updateActions()
{
    const bool rows = cdsList.isActive() && !cdsList.isEmpty();
    // A row whose ID_Main is set is not the list's own object. It cannot be edited, though it can
    // still be moved to a group or selected.
    const bool own = rows && cdsList.value(u"ID_Main").isNullOrEmpty();
    // aAdd follows m_readOnly alone, matching what ShowObjects set.
    aAdd->setEnabled(!m_readOnly);
    aEdit->setEnabled(rows && !m_readOnly && own);
    aToGroup->setEnabled(rows);
    aSelectAll->setEnabled(rows);
}

void TfLCObjList::applyFilter()
{
    // Turning the filter off and then on again makes the data set run onFilterRecord over the new
    // text. A blank text leaves it off, so every row shows.
    cdsList.setFiltered(false);
    cdsList.setFilterCaseInsensitive(true);
    if (!FilterEdit->text().trimmed().isEmpty())
        cdsList.setFiltered(true);
    updateActions();
    emit currentObjectChanged();
}

DraggedLCObjects TfLCObjList::DraggedRows(int row) const
{
    DraggedLCObjects rows;
    rows.kind = m_setup.lcKind;
    // The kind is filled even for an empty result. A closed list or an out-of-range row gives no
    // objects, so no drag starts.
    if (!cdsList.isActive() || row < 0 || row >= cdsList.recordCount())
        return rows;
    // Example: with rows 2 and 5 selected, a drag from row 5 carries both; a drag from row 3
    // carries row 3 alone.
    QList<int> which = RxDBGrid1->isRowSelected(row) ? RxDBGrid1->selectedRows() : QList<int>{row};
    const int id = cdsList.fieldIndex(m_setup.idField);
    const int business = cdsList.fieldIndex(u"id_business");
    const int group = cdsList.fieldIndex(m_setup.groupField);
    for (int r : which)
        rows.objects.append({cdsList.valueAt(r, id), cdsList.valueAt(r, business), cdsList.valueAt(r, group)});
    return rows;
}

void TfLCObjList::startDrag()
{
    // The recorded rows are taken and cleared, so one press starts at most one drag.
    DraggedLCObjects rows = std::move(m_pressRows);
    m_pressRows = {};
    if (rows.objects.isEmpty())
        return;
    // The grid is the drag's source: the tree accepts rows of its linked grid only.
    auto *drag = new QDrag(RxDBGrid1);
    drag->setMimeData(makeLCObjectsMime(rows).release());
    // exec blocks until the drop or cancel and offers a move only.
    drag->exec(Qt::MoveAction);
}

bool TfLCObjList::eventFilter(QObject *watched, QEvent *event)
{
    // Enter or Return without modifiers edits when allowed and is consumed; all other keys reach
    // the grid.
    if (watched == RxDBGrid1->view()) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier
                && aEdit->isEnabled()) {
                runGuarded([this] { EditObject(); });
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    // The remaining watched objects are the two viewports.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Every press discards earlier rows, so a right-button press leaves nothing to drag.
        m_pressRows = {};
        if (mouse->button() != Qt::LeftButton)
            break;
        auto *viewport = static_cast<QWidget *>(watched);
        // The viewport position is mapped into grid coordinates for cellAt. A press on a title or
        // outside the data area records no rows.
        const GridCoord at = RxDBGrid1->cellAt(viewport->mapTo(RxDBGrid1, mouse->position().toPoint()));
        // Taken before the grid handles the press, which clears the selection.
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
        // The drag begins once the pointer has moved QApplication::startDragDistance in Manhattan
        // length from the press; the move event is then consumed.
        if ((mouse->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            break;
        startDrag();
        return true;
    }
    // A release without a drag discards the recorded rows.
    case QEvent::MouseButtonRelease: m_pressRows = {}; break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfLCObjList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Reacts to double clicks on the frame's own surface, not on the grid's data, and only for
    // members with frameDoubleClickEdits.
    if (m_setup.frameDoubleClickEdits && aEdit->isEnabled())
        runGuarded([this] { EditObject(); });
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace vl
