/*
 * A frame shows a warehouse's goods as a banded tree over the dataset cdsMovGoods, with goods
 * categories as parent nodes and name, currency and unit columns beside amount, sum, price and
 * reserve columns. The constructor builds the dataset parameters, columns, actions, layout and
 * signal connections in that order, then restores column widths and sorting from the registry; the
 * destructor writes them back. LoadGoods remembers its arguments, sets the parameters and reopens
 * the dataset. Refresh reuses those arguments and then finds the previously focused node again.
 * m_focused, updated from the tree, is the node shared by the branch commands, the branch export,
 * the popup state and Refresh.
 */
#include "frMov_GoodsLC.h"

#include "common/session.h"
#include "common/bandedtree.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/waitcursor.h"
#include "goods/uWareFinder.h"
#include "gridtools/foMyFuncDXTreeExcel.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <optional>

namespace vl {

namespace {

// One visible column: its field, caption, band index (0 "Название", 1 "Состояние" as added in
// buildTree) and initial width.
struct ColumnDef {
    const char16_t *field;
    const char16_t *caption;
    int band;
    int width;
};
// The array order is the column order in the tree.
const ColumnDef kColumns[] = {
    {u"Name", u"Название", 0, 250},
    {u"CurrencyName", u"Валюта", 0, 71},
    {u"MeasureName", u"Ед. измерения", 0, 89},
    {u"TotalAmount", u"Кол-во", 1, 104},
    {u"TotalSum", u"Сумма", 1, 92},
    {u"AvgPrice", u"Сред. цена", 1, 88},
    {u"TotalAmountRez", u"Кол-во рез.", 1, 71},
    {u"TotalSumRez", u"Сумма рез.", 1, 105},
    {u"AmountDelta", u"Разница", 1, 71},
};
// Key fields: the tree builds its hierarchy from id_Ctg_Goods and id_BaseCtg_Goods.
const char16_t *const kHiddenFields[] = {u"id_Ctg_Goods", u"id_Goods", u"id_BaseCtg_Goods"};

// The images of the nodes: 0 a goods item, 3 a category.
QIcon nodeImage(int index)
{
    // Each icon is drawn once, at the first call, and reused afterwards.
    static const QIcon goods = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(90, 90, 90));
        p.setBrush(QColor(250, 250, 250));
        p.drawRect(3, 2, 10, 12);
        p.setPen(QColor(120, 120, 120));
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(5, y, 11, y);
        return QIcon(pm);
    }();
    static const QIcon category = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(160, 120, 20));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 3);
        return QIcon(pm);
    }();
    // Any index other than 0 gets the category icon.
    return index == 0 ? goods : category;
}

} // namespace

TfMov_GoodsLC::TfMov_GoodsLC(QWidget *parent, const QString &name) : QWidget(parent)
{
    setObjectName(name);
    buildDataSet();
    buildTree();
    buildActions();
    buildLayout();
    wire();
    restoreTreeLayout();
    lblInfo->clear();
    // The tree height is kept only when the frame sits on an owner form, because the key is built
    // from that form's name.
    if (GetOwnerForm(parentWidget())) {
        // A missing or non-positive stored height leaves the layout's height unchanged.
        if (const auto h = registry().readInteger(heightKey(), QStringLiteral("dxDBTreeList1Height")); h && *h > 0)
            dxDBTreeList1->resize(dxDBTreeList1->width(), *h);
    }
}

TfMov_GoodsLC::~TfMov_GoodsLC()
{
    // Registry errors are kept inside the guard so that they do not escape the destructor.
    runGuarded([this] {
        saveTreeLayout();
        if (GetOwnerForm(parentWidget()))
            registry().writeInteger(heightKey(), QStringLiteral("dxDBTreeList1Height"), dxDBTreeList1->height());
    });
}

QString TfMov_GoodsLC::treeKey() const
{
    // The key includes objectName(), so frames with different names keep separate column layouts.
    return regKey(QStringLiteral("LC3") + objectName() + QStringLiteral("\\dxDBTreeList1"));
}

QString TfMov_GoodsLC::heightKey() const
{
    QWidget *owner = GetOwnerForm(parentWidget());
    // Without an owner form the key starts with an empty name; the constructor and destructor only
    // use it when an owner exists.
    return regKey((owner ? owner->objectName() : QString()) + QStringLiteral("\\TfMov_GoodsLC"));
}

void TfMov_GoodsLC::buildDataSet()
{
    cdsMovGoods.setObjectName(QStringLiteral("cdsMovGoods"));
    cdsMovGoods.setProviderName(QStringLiteral("dsMovGoods"));
    // The stored procedure's return value comes back as a result parameter; the other four are
    // filled by LoadGoods.
    cdsMovGoods.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsMovGoods.addParam(QStringLiteral("@ID_Warehouse"));
    cdsMovGoods.addParam(QStringLiteral("@ShowNull"));
    cdsMovGoods.addParam(QStringLiteral("@DateFrom"));
    cdsMovGoods.addParam(QStringLiteral("@DateTo"));
}

void TfMov_GoodsLC::buildTree()
{
    dxDBTreeList1 = form::named(new BandedTree(this), "dxDBTreeList1");
    dxDBTreeList1->addBand(QStringLiteral("Название"));
    dxDBTreeList1->addBand(QStringLiteral("Состояние"));
    for (const ColumnDef &c : kColumns) {
        BandedTreeColumn &col =
            dxDBTreeList1->addColumn(QString::fromUtf16(c.field), QString::fromUtf16(c.caption), c.band, c.width);
        // The fixed columns keep two decimals on the sheet too.
        col.setMaskEdit(MovGoodsIsFixedField(col.fieldName()));
    }
    // The keys last: the view's first column is the one it scrolls to and draws the branches in.
    for (const char16_t *f : kHiddenFields)
        dxDBTreeList1->addColumn(QString::fromUtf16(f), QString(), 0).setVisible(false);
    dxDBTreeList1->setNodeIconHook([](const RowView &row) { return nodeImage(MovGoodsNodeImage(row)); });
    // Amount fields and fixed fields get their own text formats. Independently, the whole row
    // turns red when MovGoodsRedRow accepts its AmountDelta, because every cell reads the row's
    // value.
    dxDBTreeList1->setCellStyleHook([](const BandedTreeCell &cell, GridCellStyle &style) {
        const QString &field = cell.column.fieldName();
        if (MovGoodsIsAmountField(field))
            style.text = MovGoodsAmountText(cell.value);
        else if (MovGoodsIsFixedField(field))
            style.text = MovGoodsFixedText(cell.value);
        if (MovGoodsRedRow(cell.row.value(u"AmountDelta")))
            style.background = QColor(255, 0, 0);
    });
    // Parent-child links come from the category id and its base category id.
    dxDBTreeList1->setDataSet(&cdsMovGoods, QStringLiteral("id_Ctg_Goods"), QStringLiteral("id_BaseCtg_Goods"));
    // The default sort is by TotalSum ascending; restoreTreeLayout may replace it with the stored
    // sort.
    if (BandedTreeColumn *sum = dxDBTreeList1->findColumnByField(u"TotalSum"))
        dxDBTreeList1->sortByColumn(sum->index(), Qt::AscendingOrder);
    dxDBTreeList1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TfMov_GoodsLC::buildActions()
{
    struct ActionDef {
        // A pointer to member lets the table fill the frame's own action fields in the loop below.
        QAction *TfMov_GoodsLC::*member;
        const char *name;
        const char16_t *text;
        QStyle::StandardPixmap icon; // SP_CustomBase: none
        QKeySequence key;
    };
    const ActionDef defs[] = {
        {&TfMov_GoodsLC::aPreview, "aPreview", u"Просмотр", QStyle::SP_FileDialogContentsView, QKeySequence()},
        {&TfMov_GoodsLC::aPrint, "aPrint", u"Печатать", QStyle::SP_DialogSaveButton, QKeySequence::Print},
        {&TfMov_GoodsLC::Action2, "Action2", u"В Excel", QStyle::SP_FileDialogDetailedView, QKeySequence()},
        {&TfMov_GoodsLC::aRefresh, "aRefresh", u"", QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5)},
        {&TfMov_GoodsLC::aSearch, "aSearch", u"Поиск", QStyle::SP_FileDialogStart, QKeySequence::Find},
        {&TfMov_GoodsLC::aExpandNode, "aExpandNode", u"Открыть ветку", QStyle::SP_CustomBase, QKeySequence()},
        {&TfMov_GoodsLC::aCollapseNode, "aCollapseNode", u"Закрыть ветку", QStyle::SP_CustomBase, QKeySequence()},
        {&TfMov_GoodsLC::aExpandAll, "aExpandAll", u"Открыть все", QStyle::SP_CustomBase, QKeySequence()},
        {&TfMov_GoodsLC::aCollapseAll, "aCollapseAll", u"Закрыть все", QStyle::SP_CustomBase, QKeySequence()},
        {&TfMov_GoodsLC::aNodeExp, "aNodeExp", u"Экспортировать ветку", QStyle::SP_CustomBase, QKeySequence()},
    };
    for (const ActionDef &d : defs) {
        QAction *a = form::named(new QAction(QString::fromUtf16(d.text), this), d.name);
        // SP_CustomBase marks an action without an icon.
        if (d.icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(d.icon));
        // aRefresh has no text and shows only its icon, so its tooltip uses "Обновить", giving
        // "Обновить (F5)".
        const QString caption = a->text().isEmpty() ? QStringLiteral("Обновить") : a->text();
        if (!d.key.isEmpty()) {
            a->setShortcut(d.key);
            // The shortcut is registered on the frame with this context, so it fires only while
            // the focus is inside the frame.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
            a->setToolTip(caption + QStringLiteral(" (") + d.key.toString(QKeySequence::NativeText) + u')');
        } else {
            a->setToolTip(caption);
        }
        this->*d.member = a;
    }
}

void TfMov_GoodsLC::buildLayout()
{
    BitBtn2 = form::named(new QToolButton(this), "BitBtn2");
    // Refresh and search sit in the toolbar as tool buttons driven by their actions.
    BitBtn2->setDefaultAction(aRefresh);
    SpeedButton2 = form::named(new QToolButton(this), "SpeedButton2");
    SpeedButton2->setDefaultAction(aSearch);
    SpeedButton2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1 = form::toolBar(this, "ToolBar1", {aPreview, aPrint, nullptr, Action2, nullptr, BitBtn2, SpeedButton2});
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lblInfo = form::named(new QLabel(this), "lblInfo");
    // The label stays hidden, and its text becomes the print title in printSettings.
    lblInfo->setVisible(false);
    PopupMenu1 = form::menu(this, "PopupMenu1",
                            {aExpandNode, aCollapseNode, nullptr, aExpandAll, aCollapseAll, nullptr, aNodeExp});
    form::on(this, form::column({ToolBar1, lblInfo, {dxDBTreeList1, 1}}));
}

void TfMov_GoodsLC::wire()
{
    connectCommand(aPreview, [this] { Preview(); });
    connectCommand(aPrint, [this] { Print(); });
    connectCommand(Action2, [this] { ExportAll(); });
    connectCommand(aRefresh, [this] { Refresh(); });
    connectCommand(aSearch, [this] { Search(); });
    connectCommand(aExpandNode, [this] {
        // The enabled state comes from updatePopup; the extra check keeps a disabled command from
        // acting on the focused node.
        if (aExpandNode->isEnabled() && m_focused.isValid())
            dxDBTreeList1->expandBranch(m_focused);
    });
    connectCommand(aCollapseNode, [this] {
        if (aCollapseNode->isEnabled() && m_focused.isValid())
            dxDBTreeList1->collapseBranch(m_focused);
    });
    connectCommand(aExpandAll, [this] { dxDBTreeList1->expandAll(); });
    connectCommand(aCollapseAll, [this] { dxDBTreeList1->collapseAll(); });
    connectCommand(aNodeExp, [this] { ExportNode(); });
    // Every focus change is remembered as a persistent index, which stays valid while the model
    // changes and becomes invalid if its row is removed.
    connect(dxDBTreeList1, &BandedTree::focusedNodeChanged, this,
            [this](const QModelIndex &node) { m_focused = node; });
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfMov_GoodsLC::updatePopup);
    // The view reports the position in viewport coordinates, so it is mapped from the viewport to
    // global coordinates.
    connect(dxDBTreeList1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(dxDBTreeList1->view()->viewport()->mapToGlobal(pos)); });
}

void TfMov_GoodsLC::restoreTreeLayout()
{
    const QString key = treeKey();
    for (int i = 0; i < dxDBTreeList1->columnCount(); ++i) {
        BandedTreeColumn &c = dxDBTreeList1->column(i);
        // Hidden key columns are skipped, matching saveTreeLayout, which never stores them.
        if (!c.isVisible())
            continue;
        if (const auto w = registry().readInteger(key, c.fieldName() + QStringLiteral("_Width")); w && *w > 0)
            c.setWidth(*w);
    }
    const auto sortField = registry().readString(key, QStringLiteral("SortField"));
    const auto descending = registry().readBool(key, QStringLiteral("SortDescending"));
    // The stored sort applies only if its field still has a column; a missing direction means
    // ascending.
    if (sortField)
        if (BandedTreeColumn *c = dxDBTreeList1->findColumnByField(*sortField))
            dxDBTreeList1->sortByColumn(c->index(),
                                        descending.value_or(false) ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfMov_GoodsLC::saveTreeLayout()
{
    const QString key = treeKey();
    for (int i = 0; i < dxDBTreeList1->columnCount(); ++i) {
        const BandedTreeColumn &c = dxDBTreeList1->column(i);
        if (c.isVisible())
            registry().writeInteger(key, c.fieldName() + QStringLiteral("_Width"), c.width());
    }
    // When nothing is sorted, no sort is written, so any previously stored sort stays in the
    // registry.
    if (dxDBTreeList1->sortColumn() >= 0) {
        registry().writeString(key, QStringLiteral("SortField"),
                               dxDBTreeList1->column(dxDBTreeList1->sortColumn()).fieldName());
        registry().writeBool(key, QStringLiteral("SortDescending"), dxDBTreeList1->sortOrder() == Qt::DescendingOrder);
    }
    // Flushing writes everything stored above at once.
    registry().flush();
}

void TfMov_GoodsLC::LoadGoods(const Value &warehouse, const Value &business, bool showNull)
{
    // Kept so that Refresh can reload with the same arguments.
    m_warehouse = warehouse;
    m_business = business;
    m_showNull = showNull;
    WaitCursor wait;
    // Whatever happens, the tree ends collapsed with its first node focused and open.
    struct Settle {
        TfMov_GoodsLC *frame;
        ~Settle()
        {
            BandedTree *tree = frame->dxDBTreeList1;
            tree->collapseAll();
            // The old focus is dropped because the reload replaces the nodes.
            frame->m_focused = QPersistentModelIndex();
            if (tree->topLevelCount() > 0) {
                tree->setFocusedNode(tree->topLevelNode(0));
                tree->setExpanded(tree->topLevelNode(0), true);
            }
        }
    } settle{this};
    ControlsDisabler quiet(cdsMovGoods);
    const MovGoodsLoad load =
        MovGoodsLoadParams(warehouse, showNull, DateTime::fromQDateTime(QDateTime::currentDateTime()));
    // The dataset is closed before its connection and parameters change.
    cdsMovGoods.close();
    cdsMovGoods.setConnection(&CurrentSession()->rsCA());
    cdsMovGoods.setParamValue(QStringLiteral("@ID_Warehouse"), load.warehouse);
    cdsMovGoods.setParamValue(QStringLiteral("@ShowNull"), load.showNull);
    cdsMovGoods.setParamValue(QStringLiteral("@DateFrom"), load.dateFrom);
    cdsMovGoods.setParamValue(QStringLiteral("@DateTo"), load.dateTo);
    if (load.open)
        cdsMovGoods.open();
}

void TfMov_GoodsLC::LocateNode(int goods, int category)
{
    BandedTree *tree = dxDBTreeList1;
    // Only top-level nodes are collapsed, before the search for the target node.
    for (int i = tree->topLevelCount() - 1; i >= 0; --i)
        tree->setExpanded(tree->topLevelNode(i), false);
    const MovGoodsLocate key{goods, category};
    // The first node matching the goods and category key is taken.
    const QModelIndex found = tree->findNode([&](const RowView &row) { return MovGoodsMatches(key, row); });
    // When nothing matches, the tree stays collapsed and m_focused keeps its value.
    if (!found.isValid())
        return;
    // Its parents open so that it can be seen.
    for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
        tree->setExpanded(up, true);
    tree->setFocusedNode(found);
    tree->setExpanded(found, true);
    m_focused = found;
}

void TfMov_GoodsLC::Refresh()
{
    std::optional<RowView> row;
    // A row is read only for a valid focused node in a non-empty tree; otherwise
    // MovGoodsRefreshKey receives nullptr.
    if (m_focused.isValid() && dxDBTreeList1->topLevelCount() > 0)
        row = dxDBTreeList1->nodeRow(m_focused);
    // The key is taken before the reload, because the reload replaces the focused node.
    const MovGoodsLocate key = MovGoodsRefreshKey(row ? &*row : nullptr);
    LoadGoods(m_warehouse, m_business, m_showNull);
    LocateNode(key.goods, key.category);
}

void TfMov_GoodsLC::Search()
{
    // The finder calls back later, possibly after this frame is destroyed, so the QPointer is
    // checked before use.
    QPointer<TfMov_GoodsLC> self(this);
    ShowGoodsFinder(
        Value::null(), m_business, this,
        [self](int goods, int category) {
            if (self)
                self->LocateNode(goods, category);
        },
        false);
}

TreePrintSettings TfMov_GoodsLC::printSettings() const
{
    TreePrintSettings s;
    // Only the title is set; the other print settings keep their defaults.
    s.title = lblInfo->text();
    return s;
}

int TfMov_GoodsLC::PrintTo(QPrinter *printer)
{
    return PrintBandedTree(*dxDBTreeList1, printer, printSettings());
}

void TfMov_GoodsLC::Preview()
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyTreePageSettings(&printer, printSettings());
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("Просмотр"));
    // The preview asks for the pages again whenever it repaints, and each request prints the tree
    // onto the preview's printer.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { PrintTo(p); });
    dialog.resize(900, 700);
    execDialog(dialog);
}

void TfMov_GoodsLC::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyTreePageSettings(&printer, printSettings());
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Печать"));
    // Nothing is printed unless the print dialog is accepted.
    if (execDialog(dialog) != QDialog::Accepted)
        return;
    WaitCursor wait;
    PrintTo(&printer);
}

void TfMov_GoodsLC::ExportAll()
{
    ExportTreeToExcel(dxDBTreeList1, QString());
}

void TfMov_GoodsLC::ExportNode()
{
    // Without a focused node, the branch export does nothing.
    if (m_focused.isValid())
        ExportTreeToExcel(dxDBTreeList1, QString(), m_focused);
}

MovGoodsPopup TfMov_GoodsLC::popupCommands() const
{
    MovGoodsNode n;
    n.focused = m_focused.isValid();
    if (n.focused) {
        // Children and the expanded state are read only for a focused node; otherwise they keep
        // their default values.
        n.hasChildren = dxDBTreeList1->childCount(m_focused) > 0;
        n.expanded = dxDBTreeList1->isExpanded(m_focused);
    }
    return MovGoodsPopupCommands(n);
}

void TfMov_GoodsLC::updatePopup()
{
    const MovGoodsPopup c = popupCommands();
    // Refreshed each time the menu is about to show, so the commands match the node that is
    // focused at that moment.
    aExpandNode->setEnabled(c.expandNode);
    aCollapseNode->setEnabled(c.collapseNode);
    aNodeExp->setEnabled(c.exportNode);
}

} // namespace vl
