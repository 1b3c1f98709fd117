/*
 * Builds the representatives list: a read-only grid over cdsPepr with a name filter, a toolbar, a
 * popup menu and a row-count status line. LoadReprs stores the counteragent, disabled flag,
 * business and read-only mode, and reopen requeries the dataset with them, so Refresh, NewRepr and
 * EditCurrent reuse the same query. updateActions and the reprChanged signal follow every reopen,
 * filter change and row move, keeping the actions and the host in step with the current row. The
 * grid layout is restored on first show under a key taken from the owner form and written back in
 * the destructor.
 */
#include "frReprList.h"

#include "carules.h"
#include "frCntrAgentList.h"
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
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

namespace vl {

TfReprList::TfReprList(QWidget *parent) : QWidget(parent)
{
    Q_ASSERT(CurrentSession());
    setObjectName(QStringLiteral("fReprList"));
    cdsPepr.setConnection(&CurrentSession()->rsCA());
    cdsPepr.setProviderName(QStringLiteral("dsPepr"));
    // Reads the filter box's current text for each row; the predicate has effect only while the
    // dataset is filtered.
    cdsPepr.onFilterRecord = [this](const RowView &row) {
        return nameFilterPasses(edFilter->text(), row.value(u"Name").toString());
    };

    QStyle *st = style();
    // Only actions given a shortcut are added to the widget; WidgetWithChildrenShortcut keeps
    // Ctrl+A active only while focus is inside this list.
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
    aNew = action("aNew", QStringLiteral("Создать"), st->standardIcon(QStyle::SP_FileIcon), QKeySequence());
    aProperty = action("aProperty", QStringLiteral("Редактировать"), QIcon(), QKeySequence());
    aRefreshe =
        action("aRefreshe", QStringLiteral("Обновить"), st->standardIcon(QStyle::SP_BrowserReload), QKeySequence());
    aExcelExp = action("aExcelExp", QStringLiteral("Экспортировать в Excel"), QIcon(), QKeySequence());
    aSelAll = action("aSelAll", QStringLiteral("Выбрать все"), QIcon(), QKeySequence(Qt::CTRL | Qt::Key_A));

    ToolBar1 = form::toolBar(this, "ToolBar1", {aNew, aRefreshe});
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    edFilter = form::named(new QLineEdit, "edFilter");
    lbFilter = form::named(form::label(QStringLiteral("Наименование:"), edFilter), "lbFilter");
    RxDBGrid1 = form::named(new DataGrid, "RxDBGrid1");
    RxDBGrid1->setReadOnly(true);
    RxDBGrid1->setAllowedSelections(DataGrid::AllowRows);
    RxDBGrid1->addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), 220);
    RxDBGrid1->addColumn(QStringLiteral("CAName"), QStringLiteral("Контрагент"), 180);
    RxDBGrid1->setDataSet(&cdsPepr);
    // bold is assigned on every cell, so it is explicitly false for rows that have an ID_Main.
    RxDBGrid1->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        if (cell.rowView.value(u"Disabled").toBool())
            style.greyStruck();
        style.bold = cell.rowView.isNull(u"ID_Main");
    });
    RxDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    lbStatus = form::named(new QLabel, "lbStatus");
    form::on(this,
             form::column({ToolBar1, form::row({lbFilter, {edFilter, 1}}, {{4, 2, 4, 2}, 4}), {RxDBGrid1, 1}, lbStatus},
                          {{}, 2}));
    PopupMenu1 = form::menu(this, "PopupMenu1", {aNew, aExcelExp, nullptr, aSelAll});

    connectCommand(aNew, [this] { NewRepr(); });
    connectCommand(aProperty, [this] { EditCurrent(); });
    connectCommand(aRefreshe, [this] { Refresh(); });
    connectCommand(aExcelExp, [this] { ExportRxGridToExcel(RxDBGrid1, QStringLiteral("Представители")); });
    connectCommand(aSelAll, [this] { RxDBGrid1->selectAll(); });
    connect(RxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(RxDBGrid1->mapToGlobal(pos)); });
    // Filtering is switched off first and back on only for non-blank text, so a filter of spaces
    // shows every row.
    connect(edFilter, &QLineEdit::textChanged, this, [this] {
        cdsPepr.setFiltered(false);
        cdsPepr.setFilterCaseInsensitive(true);
        if (!edFilter->text().trimmed().isEmpty())
            cdsPepr.setFiltered(true);
        updateActions();
        emit reprChanged();
    });
    connect(RxDBGrid1, &DataGrid::titleClicked, this, [this](int column) {
        SortByField(&cdsPepr, RxDBGrid1->column(column).fieldName());
        RxDBGrid1->updateTitles();
    });
    // aProperty is enabled only with rows in a writable list; otherwise the double click is handed
    // to the host as reprActivated.
    connect(RxDBGrid1, &DataGrid::dataDoubleClicked, this, [this] {
        if (aProperty->isEnabled())
            runGuarded([this] { EditCurrent(); });
        else
            emit reprActivated();
    });
    connect(RxDBGrid1, &DataGrid::cellClicked, this, [this] { emit reprClicked(); });
    connect(&cdsPepr, &ClientDataSet::currentRowChanged, this, [this] {
        updateActions();
        emit reprChanged();
    });
    // Focus entering the grid's view counts as a click, so tabbing into the list also emits
    // reprClicked.
    RxDBGrid1->view()->installEventFilter(this);
    updateActions();
}

TfReprList::~TfReprList()
{
    // m_key is set only by showEvent with an owner form, so a list never shown saves no layout or
    // height.
    runGuarded([this] {
        if (!m_key.isEmpty()) {
            SaveGridLayout(RxDBGrid1, m_key);
            registry().writeInteger(m_key, QStringLiteral("Height"), height());
            registry().flush();
        }
    });
    // The grid is a child widget and outlives the cdsPepr member, which is destroyed first, so it
    // is detached here.
    RxDBGrid1->setDataSet(nullptr);
}

void TfReprList::showEvent(QShowEvent *event)
{
    // Runs on the first show only; the key is the owner form's key plus "\TfReprList".
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        if (QWidget *owner = GetOwnerForm(this)) {
            m_key = FormKey(owner) + QStringLiteral("\\TfReprList");
            RestoreGridLayout(RxDBGrid1, m_key);
        }
    }
    QWidget::showEvent(event);
}

bool TfReprList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        emit reprClicked();
    return QWidget::eventFilter(watched, event);
}

// The stored values feed every later reopen; hiding the toolbar does not disable aNew, which stays
// on the popup menu.
void TfReprList::LoadReprs(const Value &locate, const Value &counteragent, const Value &disabled, const Value &business,
                           bool readOnly, bool showToolbar)
{
    m_counteragent = counteragent;
    m_disabled = disabled;
    m_business = business;
    m_readOnly = readOnly;
    ToolBar1->setVisible(showToolbar);
    reopen(locate);
}

void TfReprList::reopen(const Value &locate)
{
    // Closed before the parameters change so open runs the query with the new values; the user id
    // comes from the session.
    cdsPepr.close();
    cdsPepr.setParamValue(QStringLiteral("@id_ContrAgent"), m_counteragent);
    cdsPepr.setParamValue(QStringLiteral("@Disabled"), m_disabled);
    cdsPepr.setParamValue(QStringLiteral("@id_Bsn"), m_business);
    cdsPepr.setParamValue(QStringLiteral("@id_User"), CurrentSession()->id_User);
    cdsPepr.open();
    if (!locate.isNullOrEmpty())
        cdsPepr.locate(QStringLiteral("id_Repr"), locate);
    updateActions();
    emit reprChanged();
}

Value TfReprList::GetReprID() const
{
    // Null for a closed or empty list, so callers need not check the dataset themselves.
    return cdsPepr.isActive() && !cdsPepr.isEmpty() ? cdsPepr.value(u"id_Repr") : Value::null();
}

QString TfReprList::GetReprName() const
{
    return cdsPepr.isActive() && !cdsPepr.isEmpty() ? cdsPepr.value(u"Name").toString() : QString();
}

Value TfReprList::CurrentCAId() const
{
    return cdsPepr.isActive() && !cdsPepr.isEmpty() ? cdsPepr.value(u"id_ContrAgent") : Value::null();
}

QString TfReprList::CurrentCAName() const
{
    return cdsPepr.isActive() && !cdsPepr.isEmpty() ? cdsPepr.value(u"CAName").toString() : QString();
}

bool TfReprList::LocateRepr(const Value &id)
{
    // No locate is attempted for a closed list or a null id; both return false.
    return cdsPepr.isActive() && !id.isNullOrEmpty() && cdsPepr.locate(QStringLiteral("id_Repr"), id);
}

void TfReprList::NewRepr()
{
    // The enabled check also applies to direct calls, not only to the action.
    if (!aNew->isEnabled())
        return;
    Value id(NewRecordId);
    Value counteragent = m_counteragent;
    // On success the list is reopened and positioned on id.
    if (EditRepr(id, counteragent, Value::null()))
        reopen(id);
}

void TfReprList::EditCurrent()
{
    if (!aProperty->isEnabled())
        return;
    Value id = GetReprID();
    Value counteragent = m_counteragent;
    // Refresh reopens on the current row's id, keeping the edited row selected.
    if (EditRepr(id, counteragent, Value::null()))
        Refresh();
}

void TfReprList::Refresh()
{
    reopen(GetReprID());
}

void TfReprList::updateActions()
{
    const int rows = cdsPepr.isActive() ? cdsPepr.recordCount() : 0;
    // Needs a positive counteragent: a business-wide list (Null) or the -13 list fails, e.g. -13 >
    // 0 is false, so aNew is disabled there.
    aNew->setEnabled(!m_readOnly && !m_counteragent.isNullOrEmpty() && m_counteragent.toInt() > 0);
    aProperty->setEnabled(rows > 0 && !m_readOnly);
    aExcelExp->setEnabled(rows > 0);
    aSelAll->setEnabled(rows > 0);
    lbStatus->setText(reprListStatus(rows));
}

} // namespace vl
