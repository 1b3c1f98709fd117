#include "uInvList.h"

#include "invgrid.h"

#include "app/uDM.h"
#include "app/uMainForm.h"
#include "common/datagrid.h"
#include "common/dateedit.h"
#include "common/errorhandler.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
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

QPointer<TInvList> &listWindow()
{
    static QPointer<TInvList> w;
    return w;
}

const QString kId = QStringLiteral("id_Project");

struct ColumnDef {
    const char16_t *field;
    const char16_t *title;
    int width;
};
const ColumnDef kColumns[] = {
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
    cdsPrjList.addCalculatedField(QStringLiteral("SPrjNum"), FieldType::String, 20).setSortFieldName(QStringLiteral("PrjNum"));
    cdsPrjList.onCalcFields = [](CalcRow &row) { row.setValue(u"SPrjNum", orderNumberText(row.value(u"PrjNum"))); };

    buildLayout();
    RestoreGridEhLayout(RxDBGrid1, m_layoutKey);
    // The plan actions name their visa; the form holds the verbs alone.
    aSetCheckDate->setText(aSetCheckDate->text() + QStringLiteral(" план"));
    aUnSetCheckDate->setText(aUnSetCheckDate->text() + QStringLiteral(" план"));
    RxDBGrid1->findColumnByField(u"CheckDateFact")->setVisible(true);
    dtFrom->setDate(QDate::currentDate().addDays(-7));
    dtTo->setDate(QDate::currentDate());
    updateActions();
}

TInvList::~TInvList()
{
    runGuarded([this] { SaveGridEhLayout(RxDBGrid1, m_layoutKey); });
    if (listWindow() == this)
        listWindow() = nullptr;
}

TInvList *TInvList::instance()
{
    return listWindow();
}

void TInvList::buildLayout()
{
    QStyle *st = style();
    const auto action = [this](const char *name, const QString &text, const QIcon &icon = QIcon()) {
        auto *a = new QAction(icon, text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    aNew = action("aNew", QStringLiteral("Создать"), st->standardIcon(QStyle::SP_FileIcon));
    aNew->setShortcut(QKeySequence(Qt::Key_Insert));
    aEdit = action("aEdit", QStringLiteral("Редактировать"), st->standardIcon(QStyle::SP_FileDialogContentsView));
    aCopy = action("aCopy", QStringLiteral("Копировать"), st->standardIcon(QStyle::SP_FileDialogNewFolder));
    aCopy->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Insert));
    aDel = action("aDel", QStringLiteral("Удалить"), st->standardIcon(QStyle::SP_TrashIcon));
    aDel->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Delete));
    aSetCheckDate = action("aSetCheckDate", QStringLiteral("Завизировать"));
    aUnSetCheckDate = action("aUnSetCheckDate", QStringLiteral("Развизировать"));
    aSetCheckDateFact = action("aSetCheckDateFact", QStringLiteral("Завизировать факт"));
    aUnSetCheckDateFact = action("aUnSetCheckDateFact", QStringLiteral("Развизировать факт"));
    aRefreshe = action("aRefreshe", QString(), st->standardIcon(QStyle::SP_BrowserReload));
    aRefreshe->setToolTip(QStringLiteral("Обновить (F5)"));
    aRefreshe->setShortcut(QKeySequence(Qt::Key_F5));
    for (QAction *a : {aNew, aCopy, aDel, aRefreshe}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    for (QAction *a : {aNew, aEdit, aCopy, aDel})
        a->setToolTip(a->shortcut().isEmpty() ? a->text()
                                              : a->text() + QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) + u')');

    connectCommand(aNew, [this] { NewOrder(); });
    connectCommand(aEdit, [this] { EditOrder(); });
    connectCommand(aCopy, [this] { CopyOrder(); });
    connectCommand(aDel, [this] { DeleteOrder(); });
    connectCommand(aSetCheckDate, [this] { SetPlanVisa(true); });
    connectCommand(aUnSetCheckDate, [this] { SetPlanVisa(false); });
    connectCommand(aSetCheckDateFact, [this] { SetFactVisa(true); });
    connectCommand(aUnSetCheckDateFact, [this] { SetFactVisa(false); });
    connectCommand(aRefreshe, [this] { Refresh(); });

    auto *periodBar = new QWidget(this);
    periodBar->setObjectName(QStringLiteral("pnlPeriod"));
    auto *pl = new QHBoxLayout(periodBar);
    pl->setContentsMargins(4, 2, 4, 2);
    dtFrom = new DateEdit(periodBar);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new DateEdit(periodBar);
    dtTo->setObjectName(QStringLiteral("dtTo"));
    auto *lbFrom = new QLabel(QStringLiteral("Дата &с"), periodBar);
    lbFrom->setBuddy(dtFrom);
    auto *lbTo = new QLabel(QStringLiteral("&по"), periodBar);
    lbTo->setBuddy(dtTo);
    btnRefresh = new QToolButton(periodBar);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setDefaultAction(aRefreshe);
    pl->addWidget(lbFrom);
    pl->addWidget(dtFrom);
    pl->addWidget(lbTo);
    pl->addWidget(dtTo);
    pl->addWidget(btnRefresh);
    pl->addStretch(1);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addActions({aNew, aEdit, aCopy});
    ToolBar1->addSeparator();
    ToolBar1->addAction(aDel);
    ToolBar1->addSeparator();
    // The filter panel beside the tool bar, in a layout of its own: it changes its width as its
    // editors come and go.
    auto *commandBar = new QWidget(this);
    commandBar->setObjectName(QStringLiteral("pnlCommands"));
    auto *cl = new QHBoxLayout(commandBar);
    cl->setContentsMargins(0, 0, 4, 0);
    cl->setSpacing(4);
    EhGridFilter1 = new TEhGridFilter(commandBar);
    EhGridFilter1->setObjectName(QStringLiteral("EhGridFilter1"));
    EhGridFilter1->SetCaption(QStringLiteral("Фильтр"));
    cl->addWidget(ToolBar1);
    cl->addWidget(EhGridFilter1);
    cl->addStretch(1);

    RxDBGrid1 = new DataGrid(this);
    RxDBGrid1->setObjectName(QStringLiteral("RxDBGrid1"));
    RxDBGrid1->setReadOnly(true);
    RxDBGrid1->setRowHighlight(true);
    RxDBGrid1->setAllowedSelections(DataGrid::AllowRows);
    RxDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    for (const ColumnDef &c : kColumns)
        RxDBGrid1->addColumn(QString::fromUtf16(c.field), QString::fromUtf16(c.title), c.width);
    FitTitleWidths(RxDBGrid1);
    // Orders whose plan is not approved yet stand out.
    RxDBGrid1->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        style.bold = cell.rowView.value(u"CheckDate").isNullOrEmpty();
    });
    RxDBGrid1->setDataSet(&cdsPrjList);
    EhGridFilter1->SetDBGrid(RxDBGrid1);

    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    pmGrid->addAction(aEdit);
    pmGrid->addSeparator();
    pmGrid->addActions({aSetCheckDate, aUnSetCheckDate});
    pmGrid->addSeparator();
    pmGrid->addActions({aSetCheckDateFact, aUnSetCheckDateFact});
    pmGrid->addSeparator();
    pmGrid->addAction(aDel);
    connect(RxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGrid->popup(RxDBGrid1->mapToGlobal(pos)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(periodBar);
    layout->addWidget(commandBar);
    layout->addWidget(RxDBGrid1, 1);

    connect(RxDBGrid1, &DataGrid::titleClicked, this, [this](int column) {
        const QString &field = RxDBGrid1->column(column).fieldName();
        for (const char16_t *f : kSortable)
            if (field.compare(QString::fromUtf16(f), Qt::CaseInsensitive) == 0)
                SortGridEhByColumn(RxDBGrid1, column, kId);
    });
    connect(RxDBGrid1, &DataGrid::dataDoubleClicked, this, [this] {
        if (aEdit->isEnabled())
            runGuarded([this] { EditOrder(); });
    });
    RxDBGrid1->view()->installEventFilter(this);
    connect(&cdsPrjList, &ClientDataSet::currentRowChanged, this, &TInvList::updateActions);
    connect(&cdsPrjList, &ClientDataSet::reset, this, &TInvList::updateActions);
    connect(&cdsPrjList, &ClientDataSet::rowChanged, this, &TInvList::updateActions);
}

bool TInvList::eventFilter(QObject *watched, QEvent *event)
{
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
    if (!cdsPrjList.isActive() || cdsPrjList.isEmpty() || cdsPrjList.currentRow() < 0)
        return std::nullopt;
    return InvListRow{!cdsPrjList.value(u"CheckDate").isNullOrEmpty(), !cdsPrjList.value(u"CheckDateFact").isNullOrEmpty(),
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
    return currentRow() ? int(cdsPrjList.value(kId).toInt()) : 0;
}

void TInvList::Refresh(int locateId)
{
    const int id = locateId != 0 ? locateId : currentId();
    WaitCursor wait;
    cdsPrjList.close();
    cdsPrjList.setConnection(&DM->rsCA());
    cdsPrjList.setParamValue(QStringLiteral("@DateFrom"), DayBound(DateTime::fromDate(dtFrom->date()), false));
    cdsPrjList.setParamValue(QStringLiteral("@DateTo"), DayBound(DateTime::fromDate(dtTo->date()), true));
    cdsPrjList.open();
    // "№№" shows the order's number in the accounting system.
    cdsPrjList.fieldByName(kId).setTextHandler([](const RowView &row, const Value &) { return row.value(u"ID_Main").toString(); });
    for (const char16_t *f : {u"DateCreate", u"CheckDate", u"CheckDateFact"})
        cdsPrjList.fieldByName(f).setDisplayFormat(QStringLiteral("yyyy-mm-dd"));
    // The panel picks its editor by the field's type, which the first load brings.
    if (EhGridFilter1->ChosenColumn() < 0)
        EhGridFilter1->SetField(QStringLiteral("SPrjNum"));
    if (id != 0)
        cdsPrjList.locate(kId, Value(id));
    updateActions();
}

void TInvList::orderSaved(int id)
{
    runGuarded([this, id] { Refresh(id); });
}

void TInvList::NewOrder()
{
    OpenOrder(this, NewRecordId, false);
}

void TInvList::EditOrder()
{
    if (const int id = currentId())
        OpenOrder(this, id, false);
}

void TInvList::CopyOrder()
{
    if (const int id = currentId())
        OpenOrder(this, id, true);
}

void TInvList::runServerCommand(InvListCommand command)
{
    using Visa = InvListServerCommand::Visa;
    const int id = currentId();
    const InvListServerCommand c = invListServerCommand(command);
    if (!id || !ask(c.question))
        return;
    WaitCursor wait;
    QList<Value> args{Value(id)};
    if (c.visa != Visa::None)
        args << (c.visa == Visa::Set ? Value(DateTime::fromQDateTime(QDateTime::currentDateTime())) : Value::null());
    DM->rsCA().call(c.method, args);
    // A deleted order is gone: the list stays where it was.
    Refresh(c.visa == Visa::None ? 0 : id);
}

void TInvList::DeleteOrder()
{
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
    DM->DemandRight(RightOrderCosting);
    if (TInvList *open = listWindow()) {
        BringMdiChildToFront(open);
        return;
    }
    // Owned by the MDI window (or, standing alone, freed on close).
    auto *window = new TInvList;
    listWindow() = window;
    try {
        window->Refresh();
    } catch (...) {
        delete window;
        throw;
    }
    ShowMdiChild(MainMdiArea(), window, window->style()->standardIcon(QStyle::SP_FileDialogListView));
    // After the child window's activation, which gives the focus back to the filter's editor.
    QTimer::singleShot(0, window->RxDBGrid1, [grid = window->RxDBGrid1] { grid->setFocus(); });
}

void NewOrderFromMain()
{
    DM->DemandRight(RightOrderCosting);
    OpenOrder(TInvList::instance(), NewRecordId, false);
}

} // namespace vl
