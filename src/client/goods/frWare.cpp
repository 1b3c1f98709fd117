/*
 * A goods catalogue frame. On the left, TfWareCtgTree holds the categories. On the right, a stack
 * shows either the child items of a node or, for a leaf category, its goods with a name filter and
 * their stock per warehouse below. A tree selection drives loadGoods, which reopens cdsGoods. Each
 * change of the goods row restarts a 200 ms timer, and on timeout LoadStock fills cdsStockSrc and
 * copies it into cdsPriceList with computed columns. Grid layouts, splitter sizes and the code
 * search history are read on first show and written back on destruction, under a registry key
 * named after the owning window.
 */
#include "frWare.h"

#include "common/emptynote.h"
#include "common/frTreeChItem.h"
#include "frWareCtgTree.h"
#include "uFormApi_Ware.h"
#include "uWareFinder.h"

#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncEh.h"
#include "common/messageservice.h"
#include "common/regstore.h"
#include "common/waitcursor.h"
#include "gridtools/foMyFuncEhExcel.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// These registry value names are shared by restoreLayout and the destructor. A rename loses the
// stored sizes and history.
const QString kTreeWidth = QStringLiteral("TreeView1Width");
const QString kStockHeight = QStringLiteral("RxDBGrid1Height");
const QString kCodeHistory = QStringLiteral("WareValue");
constexpr int kTreeMinWidth = 10;

// Column widths of the design were set for a smaller font; they grow with the font in use.
int designWidth(const QWidget *w, int width)
{
    // The scale never goes below 1, so larger fonts widen columns but smaller fonts never shrink
    // them. An average char width of 8 gives 8/6 ≈ 1.333, and 300 becomes int(400.5) = 400.
    const double scale = std::max(1.0, w->fontMetrics().averageCharWidth() / 6.0);
    return int(width * scale + 0.5);
}

// Disabled filters come as numbers from some callers (0); the server takes a Boolean or Null.
Value disabledParam(const Value &v)
{
    // A numeric 0 becomes false and any other number becomes true. Booleans and Null pass through
    // unchanged.
    return v.type() == ValueType::Int || v.type() == ValueType::Float ? Value(v.toBool()) : v;
}

// The class name of the window the frame sits in, without the namespace ("TLCEnt").
QString ownerClassName(QWidget *w)
{
    QWidget *owner = GetOwnerForm(w);
    if (!owner)
        return QString();
    QString name = QString::fromLatin1(owner->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(u':');
    // Only the text after the last colon is kept, so "vl::TLCEnt" gives "TLCEnt". An empty result
    // means the frame has no owner form, and then restoreLayout stores nothing.
    return colon >= 0 ? name.mid(colon + 1) : name;
}

// Runs a command on Enter (when it applies) instead of the control's own handling: the code box
// would add the text as an item, a grid would pass the key on to the window.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject *parent, std::function<void()> onEnter, std::function<bool()> applies = {})
        : QObject(parent), m_onEnter(std::move(onEnter)), m_applies(std::move(applies))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Without an applies test, Enter is always taken. With one, Enter is taken only while
            // the test is true, and otherwise the control handles the key as usual.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (!m_applies || m_applies())) {
                m_onEnter();
                // Returning true consumes the key, so the control never sees this Enter.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
    std::function<bool()> m_applies;
};

} // namespace

TfWare::TfWare(QWidget *parent) : QWidget(parent)
{
    Q_ASSERT(CurrentSession());
    setObjectName(QStringLiteral("fWare"));
    for (ClientDataSet *ds : {&cdsGoods, &cdsStockSrc})
        ds->setConnection(&CurrentSession()->rsCA());
    cdsGoods.setProviderName(QStringLiteral("dsGoods"));
    cdsStockSrc.setProviderName(QStringLiteral("dsPriceList_G"));
    cdsGoods.addCalculatedField(QStringLiteral("BC"), FieldType::String, 20);
    // BC takes BarCode only when BarCode's text is non-empty, so the code column stays blank
    // rather than showing a Null value as text.
    cdsGoods.onCalcFields = [](CalcRow &row) {
        const Value code = row.value(u"BarCode");
        if (!code.toString().isEmpty())
            row.setValue(u"BC", code);
    };
    // The filter reads edFilter when it is evaluated: a case-insensitive substring match of the
    // trimmed text against Name.
    cdsGoods.onFilterRecord = [this](const RowView &row) {
        return row.value(u"Name").toString().contains(edFilter->text().trimmed(), Qt::CaseInsensitive);
    };

    // ---- top panel ----
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 4, 4, 4);
    auto *lbCode = new QLabel(QStringLiteral("Найти по коду:"), top);
    cbCode = new QComboBox(top);
    cbCode->setObjectName(QStringLiteral("cbCode"));
    cbCode->setEditable(true);
    cbCode->setInsertPolicy(QComboBox::NoInsert);
    cbCode->setMinimumWidth(160);
    lbCode->setBuddy(cbCode);
    // Enter searches by code without the empty-code refusal that the button applies. Errors are
    // caught here, since the key event has no command wrapper.
    cbCode->installEventFilter(new EnterFilter(cbCode, [this] { runGuarded([this] { FindByCode(false); }); }));
    btnFindCode = new QPushButton(QStringLiteral("Найти"), top);
    btnFindCode->setObjectName(QStringLiteral("btnFindCode"));
    btnFindName = new QPushButton(QStringLiteral("Поиск по названию"), top);
    btnFindName->setObjectName(QStringLiteral("btnFindName"));
    connectCommand(btnFindCode, [this] { FindByCode(true); });
    connectCommand(btnFindName, [this] { FindByName(); });
    topLayout->addWidget(lbCode);
    topLayout->addWidget(cbCode);
    topLayout->addWidget(btnFindCode);
    topLayout->addSpacing(12);
    topLayout->addWidget(btnFindName);
    topLayout->addStretch(1);

    // ---- tree and pages ----
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Children cannot be collapsed, and the tree's minimum width of 10 keeps it from vanishing
    // entirely.
    Splitter1->setChildrenCollapsible(false);
    fCtgTree = new TfWareCtgTree(Splitter1);
    fCtgTree->setObjectName(QStringLiteral("fCtgTree"));
    fCtgTree->setMinimumWidth(kTreeMinWidth);
    PageControl1 = new QStackedWidget(Splitter1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Splitter1->addWidget(fCtgTree);
    Splitter1->addWidget(PageControl1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({240, 600});

    tsChild = new QWidget(PageControl1);
    tsChild->setObjectName(QStringLiteral("tsChild"));
    auto *childLayout = new QVBoxLayout(tsChild);
    childLayout->setContentsMargins(0, 0, 0, 0);
    fChild = new TfTreeChItem(tsChild);
    fChild->setObjectName(QStringLiteral("fChild"));
    childLayout->addWidget(fChild);
    PageControl1->addWidget(tsChild);

    tsGoods = new QWidget(PageControl1);
    tsGoods->setObjectName(QStringLiteral("tsGoods"));
    auto *goodsLayout = new QVBoxLayout(tsGoods);
    goodsLayout->setContentsMargins(0, 0, 0, 0);
    goodsLayout->setSpacing(2);
    ToolBar1 = new QToolBar(tsGoods);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    goodsLayout->addWidget(ToolBar1);
    auto *filterStrip = new QHBoxLayout;
    filterStrip->setContentsMargins(4, 2, 4, 2);
    auto *lbFilter = new QLabel(QStringLiteral("Наименование:"), tsGoods);
    edFilter = new QLineEdit(tsGoods);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    lbFilter->setBuddy(edFilter);
    filterStrip->addWidget(lbFilter);
    filterStrip->addWidget(edFilter, 1);
    goodsLayout->addLayout(filterStrip);

    Splitter2 = new QSplitter(Qt::Vertical, tsGoods);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    grdList = new DataGrid(Splitter2);
    grdList->setObjectName(QStringLiteral("grdList"));
    grdList->setReadOnly(true);
    grdList->setAllowedSelections({});
    grdList->addColumn(QStringLiteral("Name"), QStringLiteral("Наименование"), designWidth(grdList, 300));
    grdList->addColumn(QStringLiteral("BC"), QStringLiteral("Код"), designWidth(grdList, 110));
    grdList->setDataSet(&cdsGoods);
    // Disabled goods are shown greyed and struck through. Rows with no ID_Main are shown in bold.
    grdList->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        if (cell.rowView.value(u"Disabled").toBool())
            style.greyStruck();
        if (cell.rowView.isNull(u"ID_Main"))
            style.bold = true;
    });
    grdList->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *stockPanel = new QWidget(Splitter2);
    stockPanel->setObjectName(QStringLiteral("pnlStock"));
    auto *stockLayout = new QVBoxLayout(stockPanel);
    stockLayout->setContentsMargins(0, 0, 0, 0);
    stockLayout->setSpacing(2);
    auto *lbStock = new QLabel(QStringLiteral("Остатки по складам"), stockPanel);
    lbStock->setObjectName(QStringLiteral("lbStock"));
    QFont bold = lbStock->font();
    bold.setBold(true);
    lbStock->setFont(bold);
    lbStock->setContentsMargins(4, 2, 4, 0);
    RxDBGrid1 = new DataGrid(stockPanel);
    RxDBGrid1->setObjectName(QStringLiteral("RxDBGrid1"));
    RxDBGrid1->setReadOnly(true);
    RxDBGrid1->setAllowedSelections({});
    struct StockColumn {
        const char *field;
        QString title;
        int width;
        bool number;
        bool visible;
    };
    // The columns are field, title, design width, number format and visibility. The three
    // reserve-detail columns start hidden, and RestoreGridLayout may later override this.
    const StockColumn stockColumns[] = {
        {"WarehouseName", QStringLiteral("Склад"), 160, false, true},
        {"TotalAmount", QStringLiteral("Кол-во"), 70, true, true},
        {"MeasureName", QStringLiteral("Ед. изм"), 60, false, true},
        {"TotalSum", QStringLiteral("Сумма"), 90, true, true},
        {"Price", QStringLiteral("Цена"), 80, true, true},
        {"TotalAmountRez", QStringLiteral("Рез. кол-во"), 70, true, false},
        {"TotalSumRez", QStringLiteral("Рез. сумма"), 70, true, false},
        {"TotalAmountSend", QStringLiteral("Рез. выдано"), 70, true, false},
        {"DeltaRez", QStringLiteral("Резерв"), 70, true, true},
        {"Delta", QStringLiteral("Разница"), 70, true, true},
    };
    for (const StockColumn &c : stockColumns) {
        DataGridColumn &col =
            RxDBGrid1->addColumn(QString::fromLatin1(c.field), c.title, designWidth(RxDBGrid1, c.width));
        if (c.number)
            col.setDisplayFormat(QStringLiteral("0.00"));
        col.setVisible(c.visible);
    }
    RxDBGrid1->setDataSet(&cdsPriceList);
    RxDBGrid1->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        // A negative Delta paints the row red, and Flag 0 (the highlighted warehouse, see
        // buildStock) makes it bold.
        if (cell.rowView.value(u"Delta").toDouble() < 0)
            style.background = QColor(255, 0, 0);
        if (cell.rowView.value(u"Flag") == Value(0))
            style.bold = true;
    });
    stockLayout->addWidget(lbStock);
    stockLayout->addWidget(RxDBGrid1, 1);
    // The note watches cdsStockSrc, not the grid's own cdsPriceList.
    new EmptyNote(RxDBGrid1, &cdsStockSrc, QStringLiteral("Нет остатков"));
    Splitter2->addWidget(grdList);
    Splitter2->addWidget(stockPanel);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setSizes({300, 150});
    goodsLayout->addWidget(Splitter2, 1);
    lbCount = new QLabel(tsGoods);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    lbCount->setContentsMargins(4, 0, 4, 2);
    goodsLayout->addWidget(lbCount);
    PageControl1->addWidget(tsGoods);
    // The frame starts on the child page until a leaf category is selected.
    PageControl1->setCurrentWidget(tsChild);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(Splitter1, 1);

    // ---- commands ----
    QStyle *st = style();
    const auto makeAction = [this](const char *name, const QString &text, const QIcon &icon, const QKeySequence &key) {
        auto *a = new QAction(icon, text, tsGoods);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // Shortcuts are attached to tsGoods with this context, so Insert, F2 and F5 work only
            // while focus is inside the goods page.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            tsGoods->addAction(a);
        }
        return a;
    };
    aNewWare = makeAction("aNewWare", QStringLiteral("Новый товар"), st->standardIcon(QStyle::SP_FileIcon),
                          QKeySequence(Qt::Key_Insert));
    aPropWare = makeAction("aPropWare", QStringLiteral("Свойства товара"),
                           st->standardIcon(QStyle::SP_FileDialogDetailedView), QKeySequence(Qt::Key_F2));
    aRefresheWare = makeAction("aRefresheWare", QStringLiteral("Обновить"), st->standardIcon(QStyle::SP_BrowserReload),
                               QKeySequence(Qt::Key_F5));
    aGreedToExcel = makeAction("aGreedToExcel", QStringLiteral("Экспортировать в Excel"),
                               st->standardIcon(QStyle::SP_DialogSaveButton), QKeySequence());
    connectCommand(aNewWare, [this] { NewWare(); });
    connectCommand(aPropWare, [this] { PropWare(); });
    connectCommand(aRefresheWare, [this] { RefreshWare(); });
    connectCommand(aGreedToExcel, [this] {
        // The whole frame is disabled while exporting. The guard re-enables it even if the export
        // throws, and it goes through updateCommands so that the export action's state again
        // follows the rows present.
        setEnabled(false);
        aGreedToExcel->setEnabled(false);
        const auto enable = qScopeGuard([this] {
            setEnabled(true);
            updateCommands();
        });
        ExportRxGridToExcel(grdList, fCtgTree->GetCategoryName().toString());
    });
    ToolBar1->addActions({aNewWare, aPropWare, aRefresheWare, aGreedToExcel});
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({aNewWare, aPropWare, aRefresheWare});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(aGreedToExcel);
    connect(grdList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(grdList->mapToGlobal(pos)); });

    StockTimer.setObjectName(QStringLiteral("StockTimer"));
    // As a single-shot timer restarted by each row change, fast scrolling loads stock only once
    // the cursor stops for 200 ms.
    StockTimer.setSingleShot(true);
    StockTimer.setInterval(200);
    connect(&StockTimer, &QTimer::timeout, this, [this] { runGuarded([this] { LoadStock(); }); });

    connect(fCtgTree, &TfWareCtgTree::selectionChanged, this,
            [this](QTreeWidgetItem *node) { runGuarded([this, node] { onTreeSelection(node); }); });
    connect(&cdsGoods, &ClientDataSet::currentRowChanged, this, [this] { onGoodsChanged(); });
    connect(&cdsGoods, &ClientDataSet::reset, this, [this] { onGoodsChanged(); });
    connect(edFilter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(grdList, &DataGrid::titleClicked, this, [this](int column) {
        SortByField(&cdsGoods, grdList->column(column).fieldName());
        grdList->updateTitles();
    });
    connect(RxDBGrid1, &DataGrid::titleClicked, this, [this](int column) {
        SortByField(&cdsPriceList, RxDBGrid1->column(column).fieldName());
        RxDBGrid1->updateTitles();
    });
    connect(grdList, &DataGrid::dataDoubleClicked, this, [this] {
        // In selection mode a double click hands the row to the host through goodsActivated.
        // Otherwise it opens the properties when that command is allowed.
        if (m_selectionMode)
            emit goodsActivated();
        else if (aPropWare->isEnabled())
            runGuarded([this] { PropWare(); });
    });

    // Enter on a goods row opens its properties (in selection mode it is left to the host).
    grdList->view()->installEventFilter(new EnterFilter(
        grdList->view(),
        [this] {
            if (!m_selectionMode && aPropWare->isEnabled())
                runGuarded([this] { PropWare(); });
        },
        [this] { return !m_selectionMode && aPropWare->isEnabled(); }));

    RestoreGridLayout(grdList, regKey(QStringLiteral("grdList")));
    RestoreGridLayout(RxDBGrid1, regKey(QStringLiteral("RxDBGrid1")));
    updateCommands();
}

TfWare::~TfWare()
{
    // The timer is stopped first so that no stock load can fire during teardown.
    StockTimer.stop();
    runGuarded([this] {
        SaveGridLayout(grdList, regKey(QStringLiteral("grdList")));
        SaveGridLayout(RxDBGrid1, regKey(QStringLiteral("RxDBGrid1")));
        // The tree width, stock height and code history are saved only when restoreLayout found an
        // owner. The grid layouts use their own keys and are always saved.
        if (!m_frameKey.isEmpty()) {
            RegistryStore &reg = registry();
            reg.writeInteger(m_frameKey, kTreeWidth, Splitter1->sizes().value(0));
            reg.writeInteger(m_frameKey, kStockHeight, Splitter2->sizes().value(1));
            QStringList history;
            for (int i = 0; i < cbCode->count(); ++i)
                history.append(cbCode->itemText(i));
            WriteRegStrings(m_frameKey, history, kCodeHistory);
        }
        registry().flush();
    });
    // The grids are Qt children deleted by the QWidget base, after this class's dataset members
    // are gone, so they are detached here.
    grdList->setDataSet(nullptr);
    RxDBGrid1->setDataSet(nullptr);
}

void TfWare::showEvent(QShowEvent *event)
{
    // The layout is restored on the first show rather than in the constructor, because the owner
    // form is known only once the frame sits in it.
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        restoreLayout();
    }
    QWidget::showEvent(event);
}

void TfWare::restoreLayout()
{
    const QString owner = ownerClassName(this);
    if (owner.isEmpty())
        return;
    m_frameKey = regKey(owner + QStringLiteral("TfWare"));
    const RegistryStore &reg = registry();
    if (auto width = reg.readInteger(m_frameKey, kTreeWidth)) {
        QList<int> sizes = Splitter1->sizes();
        // Before layout the splitter sizes may sum to less than its width, so the larger of the
        // two is used. A stored 300 with a total of 840 gives {300, 540}, and the second pane
        // keeps at least 1.
        const int total = std::max(sizes.value(0) + sizes.value(1), Splitter1->width());
        const int w = std::max(*width, kTreeMinWidth);
        Splitter1->setSizes({w, std::max(total - w, 1)});
    }
    // Only a positive stored height is applied to the stock pane. It is placed second, so the list
    // takes the rest.
    if (auto height = reg.readInteger(m_frameKey, kStockHeight); height && *height > 0) {
        QList<int> sizes = Splitter2->sizes();
        const int total = std::max(sizes.value(0) + sizes.value(1), Splitter2->height());
        Splitter2->setSizes({std::max(total - *height, 1), *height});
    }
    QStringList history;
    ReadRegStrings(m_frameKey, history, kCodeHistory);
    // The text already typed in the box survives the reload of the history items.
    const QString typed = cbCode->currentText();
    cbCode->clear();
    cbCode->addItems(history);
    cbCode->setEditText(typed);
}

void TfWare::setSelectionMode(bool on)
{
    m_selectionMode = on;
    updateCommands();
}

void TfWare::LoadGoodsCatalogue(const Value &locateGoods, const Value &business, const Value &disabled)
{
    m_business = business;
    // The converted filter is stored because loadGoods passes it again on every later reload.
    m_disabled = disabledParam(disabled);
    fCtgTree->LoadCategories(Value::null(), business, m_disabled);
    // With a goods id, the tree and list move to that item once the categories are loaded.
    if (!locateGoods.isNullOrEmpty())
        LocateGoods(locateGoods);
}

void TfWare::LoadGoodsForWarehouse(const Value &locateGoods, const Value &business, const Value &disabled,
                                   const Value &warehouse)
{
    // The warehouse is set before loading, since buildStock reads it to flag that warehouse's
    // stock row.
    m_warehouse = warehouse;
    LoadGoodsCatalogue(locateGoods, business, disabled);
}

bool TfWare::LocateGoods(const Value &idGoods)
{
    if (idGoods.isNullOrEmpty())
        return false;
    QList<Value> args{idGoods};
    // The server maps the goods to its category. Null, empty or -1 means no category was found.
    const Value category = CurrentSession()->rsCA().call(QStringLiteral("UN_Sel_PL_GoodsCtg"), args);
    if (category.isNullOrEmpty() || category == Value(-1))
        return false;
    if (!fCtgTree->SelectCategory(category))
        return false;
    // Selecting a node that was selected already announces nothing: load its goods here.
    if (!cdsGoods.isActive() || !(m_category == category)) {
        // If the selected node did not bring up the goods page, the item cannot be shown, and
        // false is returned without loading.
        if (PageControl1->currentWidget() != tsGoods)
            return false;
        loadGoods(Value::null(), category);
    }
    // The result is whether the row was found in the loaded category, which can be false when the
    // disabled filter hides it.
    return cdsGoods.locate(QStringLiteral("id_Goods"), idGoods);
}

Value TfWare::GetGoodsID() const
{
    if (!cdsGoods.isActive() || cdsGoods.isEmpty())
        return Value::null();
    return cdsGoods.value(u"id_Goods");
}

QString TfWare::GetGoodsName() const
{
    if (!cdsGoods.isActive() || cdsGoods.isEmpty())
        return QString();
    return cdsGoods.value(u"Name").toString();
}

void TfWare::onTreeSelection(QTreeWidgetItem *node)
{
    const CategoryTreeItem *category =
        node && node->type() == CategoryTreeItem::Type ? static_cast<const CategoryTreeItem *>(node) : nullptr;
    bool ok = false;
    // A valid node whose id is not numeric gets ok false, and id 0 in that case. Both the ok check
    // and the id >= 0 check keep such nodes off the goods page.
    const qint64 id = category ? category->obj.id.toInt(&ok) : -1;
    // Only a numeric, non-negative, childless category counts as a leaf. Every other node,
    // including a node that is not a category item, shows the child page instead.
    const bool leaf = category && !category->obj.id.isNullOrEmpty() && ok && category->obj.ChildCount == 0 && id >= 0;
    if (leaf) {
        fChild->ShowChildren(nullptr);
        PageControl1->setCurrentWidget(tsGoods);
        aNewWare->setEnabled(!m_selectionMode && HasWareEditor());
        loadGoods(Value::null(), category->obj.id); // narrows "Новый товар" to real categories
    } else {
        // The goods of the last category would otherwise stay current behind the other page.
        cdsGoods.close();
        PageControl1->setCurrentWidget(tsChild);
        fChild->ShowChildren(node);
        aNewWare->setEnabled(false);
    }
}

void TfWare::loadGoods(const Value &locate, const Value &category)
{
    m_category = category;
    // Locate -1 means stay on the current goods row. Its id is read before close(), since it is
    // lost once the dataset closes.
    const Value target = locate == Value(-1) ? GetGoodsID() : locate;
    WaitCursor wait;
    cdsGoods.close();
    cdsGoods.setParamValue(QStringLiteral("@Disabled"), m_disabled);
    // The business comes from the tree, not from m_business, so the goods always match the
    // categories shown.
    cdsGoods.setParamValue(QStringLiteral("@id_business"), fCtgTree->GetBusinessID());
    cdsGoods.setParamValue(QStringLiteral("@id_Ctg_Goods"), category);
    cdsGoods.open();
    updateCommands();
    // A locate that finds nothing leaves the cursor where open() put it.
    if (!target.isNullOrEmpty())
        cdsGoods.locate(QStringLiteral("id_Goods"), target);
}

void TfWare::onGoodsChanged()
{
    StockTimer.start(); // restarts: only the row the cursor rests on gets its stock
    updateCommands();
    // With the dataset closed the count reads 0. With a filter on, it shows recordCount as the
    // dataset reports it.
    lbCount->setText(QStringLiteral("Всего товаров: ")
                     + QString::number(cdsGoods.isActive() ? cdsGoods.recordCount() : 0));
    emit goodsChanged();
}

void TfWare::updateCommands()
{
    // Without a goods editor, or in selection mode, New and Properties are hidden, not merely
    // disabled.
    const bool editor = HasWareEditor() && !m_selectionMode;
    const bool rows = cdsGoods.isActive() && !cdsGoods.isEmpty();
    aNewWare->setVisible(editor);
    aPropWare->setVisible(editor);
    bool ok = false;
    // Only a category id above 0 allows new goods. The aNewWare state is left alone while cdsGoods
    // is closed, since onTreeSelection already set it.
    const bool realCategory = m_category.toInt(&ok) > 0 && ok && !m_category.isNullOrEmpty();
    if (cdsGoods.isActive())
        aNewWare->setEnabled(editor && realCategory);
    aPropWare->setEnabled(editor && rows);
    aGreedToExcel->setEnabled(rows);
    ToolBar1->setVisible(!m_selectionMode);
}

void TfWare::applyFilter()
{
    // Filtering is switched off and, for non-empty text, on again, so each edit of the text is
    // matched anew through onFilterRecord. Blank or whitespace-only text leaves all rows shown.
    cdsGoods.setFiltered(false);
    cdsGoods.setFilterCaseInsensitive(true);
    if (!edFilter->text().trimmed().isEmpty())
        cdsGoods.setFiltered(true);
}

void TfWare::NewWare()
{
    // Checking the action's state also guards direct calls, such as from a shortcut, against a
    // closed list or a category that cannot take new goods.
    if (!aNewWare->isEnabled())
        return;
    // Id -1 asks EditWare for a new item. On success it holds the new id, and the reload puts the
    // cursor on that row.
    int id = -1;
    const Value category = m_category;
    if (EditWare(int(category.toInt()), id, int(fCtgTree->GetBusinessID().toInt())))
        loadGoods(Value(id), category);
}

void TfWare::PropWare()
{
    if (!aPropWare->isEnabled())
        return;
    // An existing item is edited in the current category. After OK the category is reloaded and
    // the cursor placed on the id the editor returned.
    int id = int(GetGoodsID().toInt());
    const Value category = m_category;
    if (EditWare(int(category.toInt()), id, int(fCtgTree->GetBusinessID().toInt())))
        loadGoods(Value(id), category);
}

void TfWare::RefreshWare()
{
    // Locate -1 keeps the current row after reloading. Nothing is reloaded while the child page is
    // shown or the category is -1.
    if (PageControl1->currentWidget() == tsGoods && !(m_category == Value(-1)))
        loadGoods(Value(-1), m_category);
}

void TfWare::FindByCode(bool fromButton)
{
    const QString code = cbCode->currentText();
    // Only the button refuses an empty code, with focus returned to the box. Enter goes on to the
    // search as usual.
    if (fromButton && code.trimmed().isEmpty()) {
        cbCode->setFocus();
        throw Error(QStringLiteral("Не введен код"));
    }
    // A filtered list could hide the row that is found.
    edFilter->clear();
    // The code is added to the history before the server is asked, so it is kept even when nothing
    // is found.
    AddToHistory(cbCode, code);
    QList<Value> args{code};
    Value id = CurrentSession()->rsCA().call(QStringLiteral("CheckGoods"), args);
    // CheckGoods returns -1 when the code is unknown. For a code of "123456789012" (12 characters)
    // the last five give 89012, which is then tried as a goods id. Non-digit tails keep -1.
    if (id == Value(-1) && code.length() > 8) {
        // Long codes end with the goods id in five digits.
        bool ok = false;
        const int tail = code.right(5).toInt(&ok);
        if (ok)
            id = Value(tail);
    }
    // A failed LocateGoods produces only a warning, not an error.
    if (!LocateGoods(id))
        messageBox(QStringLiteral("Ничего не найдено"), QString(), QMessageBox::Warning);
}

void TfWare::FindByName()
{
    ShowGoodsFinder(
        Value::null(), fCtgTree->GetBusinessID(), this,
        [this](int idGoods, int idCtg) {
            edFilter->clear();
            // A positive goods id places the cursor on that goods item. Otherwise the finder's
            // category is selected in the tree.
            if (idGoods > 0)
                LocateGoods(Value(idGoods));
            else
                fCtgTree->SelectCategory(Value(idCtg));
        },
        false);
}

void TfWare::LoadStock()
{
    // The timer is stopped because LoadStock may also be reached without its timeout.
    StockTimer.stop();
    cdsPriceList.close();
    cdsStockSrc.close();
    const Value id = GetGoodsID();
    // With no goods row the stock grid stays empty, since both datasets were just closed.
    if (id.isNullOrEmpty())
        return;
    {
        WaitCursor wait;
        cdsStockSrc.setParamValue(QStringLiteral("@id_Goods"), id);
        cdsStockSrc.open();
    }
    buildStock();
}

// The stock rows go into a table of their own with "Flag", "Delta" and "DeltaRez" as stored
// fields, so that the index on "Flag" puts the highlighted warehouse first.
void TfWare::buildStock()
{
    QList<FieldDesc> fields = cdsStockSrc.dataFieldDescs();
    // Copied fields must be writable, because rows are appended and set below.
    for (FieldDesc &f : fields)
        f.readOnly = false;
    fields.append({QStringLiteral("Flag"), FieldType::Integer});
    fields.append({QStringLiteral("Delta"), FieldType::Float});
    fields.append({QStringLiteral("DeltaRez"), FieldType::Float});
    // The controls stay quiet while the table is rebuilt row by row, so the grid does not redraw
    // on each append.
    const ControlsDisabler quiet(cdsPriceList);
    cdsPriceList.close();
    cdsPriceList.clearIndexDefs();
    cdsPriceList.createDataSet(fields);
    for (const char *name : {"Price", "TotalAmount", "TotalSum", "TotalAmountRez", "TotalSumRez", "TotalAmountSend",
                             "Delta", "DeltaRez"}) {
        if (Field *f = cdsPriceList.findField(QString::fromLatin1(name)))
            f->setDisplayFormat(QStringLiteral("0.00"));
    }
    const int count = cdsStockSrc.fieldCount();
    for (cdsStockSrc.first(); !cdsStockSrc.eof(); cdsStockSrc.next()) {
        cdsPriceList.append();
        for (int i = 0; i < count; ++i) {
            const Field *f = cdsStockSrc.field(i);
            // Calculated fields are skipped, since only the source's stored values are copied into
            // the table.
            if (!f->isCalculated())
                cdsPriceList.setValue(f->name(), f->value());
        }
        const bool highlighted = !m_warehouse.isNullOrEmpty() && cdsStockSrc.value(u"ID_Warehouse") == m_warehouse;
        // The warehouse given to LoadGoodsForWarehouse gets Flag 0, and all others get 1. Without
        // that warehouse, every row gets 1.
        cdsPriceList.setValue(u"Flag", Value(highlighted ? 0 : 1));
        const Value rez = cdsStockSrc.value(u"TotalAmountRez");
        const Value send = cdsStockSrc.value(u"TotalAmountSend");
        Value deltaRez = Value::null();
        // When the reserve is at least what was issued, DeltaRez = -rez. With TotalAmount 10, rez
        // 3 and send 1, DeltaRez is -3 and Delta is 10 - (-3) = 13. When rez < send, DeltaRez
        // stays Null.
        if (rez.toDouble() >= send.toDouble())
            deltaRez = Value(0.0 - rez.toDouble()); // never a negative zero
        cdsPriceList.setValue(u"DeltaRez", deltaRez);
        cdsPriceList.setValue(u"Delta", Value(cdsStockSrc.value(u"TotalAmount").toDouble() - deltaRez.toDouble()));
        cdsPriceList.post();
    }
    // The appended rows become the table's base data and are not kept as pending changes.
    cdsPriceList.mergeChangeLog();
    cdsPriceList.addIndex(QStringLiteral("ixFLAG"), QStringLiteral("Flag"), IndexOption::CaseInsensitive);
    cdsPriceList.setIndexName(QStringLiteral("ixFLAG"));
    cdsPriceList.first();
    // The source is closed after the copy, and the grid shows only cdsPriceList.
    cdsStockSrc.close();
}

} // namespace vl
