/*
 * Builds the catalogue frame: a toolbar, and a splitter with the object tree on the left and a
 * stack of pages on the right. LoadFrame fills the tree with one node per kind of object, under
 * business nodes when there are several businesses. Selecting a node calls onNodeChanged, which
 * hands the node to showPage. showPage picks the page and loads it only when the page last showed
 * another business or an object must be located; m_pageBusiness records which business each page
 * last showed. LocateObject asks the server for the object's business, stores the object in
 * m_pendingLocate and m_pendingKind for the page load it triggers, and clears them on return. The
 * destructor saves the tree width, its visibility and the selected node in the registry.
 */
#include "frLCEntFrame.h"

#include "frAccList.h"
#include "capage.h"
#include "frManufactList.h"
#include "frWHList.h"
#include "common/treewidget.h"

#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/regstore.h"
#include "common/waitcursor.h"
#include "common/frTreeChItem.h"
#include "goods/frWare.h"

#include <QAction>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace vl {

namespace {

// Written with \r\n breaks; shown() turns them into \n before the label gets the text.
const QString kEmptyText = QStringLiteral(
    "Система автоматизированного учета\r\n\r\nВыберите интересующий вас объект\r\nв дереве для просмотра");

// The same registry key is read by the constructor and written by the destructor.
QString frameKey()
{
    return regKey(QStringLiteral("TfLCEntFrame"));
}

// Line breaks of the system's texts as a label shows them.
QString shown(const QString &text)
{
    // A copy is taken because replace() changes the string in place and the parameter is const.
    QString t = text;
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The stack owns each page, and its indices follow the order of the makePage calls.
QWidget *makePage(QStackedWidget *pages, const char *name)
{
    auto *page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    pages->addWidget(page);
    return page;
}

// Gives the page a zero-margin layout that holds only the frame. A widget takes a single layout,
// so each page gets one call.
template <class F>
F *placeFrame(QWidget *page, F *frame, const char *name)
{
    frame->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    return frame;
}

// The point size is relative to the label's default. For example, a 9 pt default with delta 8
// gives a 17 pt heading.
QLabel *centredLabel(QWidget *parent, const QString &text, int pointSizeDelta, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSize(f.pointSize() + pointSizeDelta);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

TfLCEntFrame::TfLCEntFrame(QWidget *parent) : QWidget(parent)
{
    // Construction needs an open session; the pages built below rely on it.
    Q_ASSERT(CurrentSession());
    setObjectName(QStringLiteral("fLCEnt"));
    QStyle *st = style();

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    aShowTree = new QAction(st->standardIcon(QStyle::SP_FileDialogListView),
                            QStringLiteral("Скрыть/показать дерево объектов"), this);
    aShowTree->setObjectName(QStringLiteral("aShowTree"));
    aShowTree->setCheckable(true);
    aShowTree->setChecked(true);
    aShowTree->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // Ctrl+T acts only while the focus is inside this frame, so other frames can use the same
    // keys.
    aShowTree->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(aShowTree);
    connect(aShowTree, &QAction::triggered, this, [this] { ToggleTree(); });
    ToolBar1->addAction(aShowTree);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    TreeView1 = new TreeWidget(Splitter1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setBoldSelectionWhenFocused(true);
    PageControl1 = new QStackedWidget(Splitter1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Splitter1->addWidget(TreeView1);
    Splitter1->addWidget(PageControl1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The saved width defaults to 240 and is raised to at least 10, so a saved 0 still leaves a
    // visible tree. The 700 only sets the starting ratio between the two panes.
    const int treeWidth = registry().readInteger(frameKey(), QStringLiteral("TreeView1Width")).value_or(240);
    Splitter1->setSizes({std::max(treeWidth, 10), 700});

    tsEmpty = makePage(PageControl1, "tsEmpty");
    {
        auto *v = new QVBoxLayout(tsEmpty);
        v->addStretch(1);
        auto *picture = new QLabel(tsEmpty);
        picture->setObjectName(QStringLiteral("imgEmpty"));
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(st->standardIcon(QStyle::SP_DirHomeIcon).pixmap(64, 64));
        v->addWidget(picture);
        auto *text = centredLabel(tsEmpty, shown(kEmptyText), 2, true);
        text->setObjectName(QStringLiteral("lbEmpty"));
        v->addWidget(text);
        v->addStretch(2);
    }
    tsNoRights = makePage(PageControl1, "tsNoRights");
    {
        auto *v = new QVBoxLayout(tsNoRights);
        v->addStretch(1);
        auto *head = centredLabel(tsNoRights, QStringLiteral("Нет прав!!!"), 8, true);
        head->setObjectName(QStringLiteral("lbNoRights"));
        head->setStyleSheet(QStringLiteral("color: #c00000;"));
        v->addWidget(head);
        auto *text = centredLabel(tsNoRights, QStringLiteral("У вас нет прав на просмотр данного раздела"), 1, false);
        text->setObjectName(QStringLiteral("lbNoRightsText"));
        v->addWidget(text);
        v->addStretch(2);
    }
    tsBsn = makePage(PageControl1, "tsBsn");
    {
        auto *v = new QVBoxLayout(tsBsn);
        v->setContentsMargins(0, 0, 0, 0);
        lbBsn = new QLabel(tsBsn);
        lbBsn->setObjectName(QStringLiteral("lbBsn"));
        QFont f = lbBsn->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        lbBsn->setFont(f);
        lbBsn->setContentsMargins(8, 6, 8, 6);
        fBsnChildren = new TfTreeChItem(tsBsn);
        fBsnChildren->setObjectName(QStringLiteral("fBsnChildren"));
        v->addWidget(lbBsn);
        v->addWidget(fBsnChildren, 1);
    }
    tsFin = makePage(PageControl1, "tsFin");
    fAccList = placeFrame(tsFin, new TfAccList(tsFin), "fAccList");
    tsWH = makePage(PageControl1, "tsWH");
    fWHList = placeFrame(tsWH, new TfWHList(tsWH), "fWHList");
    tsManuf = makePage(PageControl1, "tsManuf");
    fMNList = placeFrame(tsManuf, new TfManufactList(tsManuf), "fMNList");
    tsGoods = makePage(PageControl1, "tsGoods");
    fWare = placeFrame(tsGoods, new TfWare(tsGoods), "fWare");
    tsCA = makePage(PageControl1, "tsCA");
    // MakeCaPage may return nullptr. tsCA then stays blank, which is why every use of fCaNavigator
    // checks for null.
    fCaNavigator = MakeCaPage(tsCA);
    if (fCaNavigator)
        placeFrame(tsCA, fCaNavigator, "fCaNavigator");
    // Pages start empty; a page is chosen only once a node is selected.
    PageControl1->setCurrentWidget(tsEmpty);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(Splitter1, 1);

    // While LoadFrame clears and rebuilds the tree, the current item changes several times;
    // m_loading keeps these changes from loading pages.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_loading)
            onNodeChanged();
    });
    // Enter on a kind node goes on to its page.
    connect(TreeView1, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        // A node with children only toggles its expansion, for example a business node.
        if (item && item->childCount() > 0) {
            item->setExpanded(!item->isExpanded());
            return;
        }
        QWidget *focus = nullptr;
        // Focus goes to the page's grid only when that page is the one shown. On tsNoRights or
        // tsEmpty nothing gets the focus.
        if (TfLCObjList *list = listFor(SelectedKind()); list && CurrentPage() == list->parentWidget())
            focus = list->RxDBGrid1->view();
        else if (CurrentPage() == tsGoods)
            focus = fWare->grdList->view();
        else if (CurrentPage() == tsCA && fCaNavigator)
            focus = fCaNavigator->focusTarget();
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    });
    // The three list frames share the TfLCObjList signals. Goods and counteragents are connected
    // separately below.
    for (TfLCObjList *list : {static_cast<TfLCObjList *>(fAccList), static_cast<TfLCObjList *>(fWHList),
                              static_cast<TfLCObjList *>(fMNList)}) {
        connect(list, &TfLCObjList::currentObjectChanged, this, &TfLCEntFrame::chosenChanged);
        connect(list, &TfLCObjList::objectActivated, this, &TfLCEntFrame::objectActivated);
    }
    connect(fWare, &TfWare::goodsChanged, this, &TfLCEntFrame::chosenChanged);
    if (fCaNavigator) {
        connect(fCaNavigator, &CaPage::chosenChanged, this, &TfLCEntFrame::chosenChanged);
        connect(fCaNavigator, &CaPage::objectActivated, this, &TfLCEntFrame::objectActivated);
    }
    connect(fWare, &TfWare::goodsActivated, this, &TfLCEntFrame::objectActivated);
}

TfLCEntFrame::~TfLCEntFrame()
{
    // Saves the tree width, its visibility, and the selected node's business and kind. The
    // business and kind are stored as Null when no node is selected.
    runGuarded([this] {
        RegistryStore &reg = registry();
        const QString key = frameKey();
        if (!TreeView1->isHidden()) // a hidden tree has no width worth keeping
            reg.writeInteger(key, QStringLiteral("TreeView1Width"), Splitter1->sizes().value(0));
        reg.writeBool(key, QStringLiteral("TreeView1Visible"), !TreeView1->isHidden());
        const TEObj *node = SelectedNode();
        WriteRegVariant(node ? node->business : Value::null(), key, QStringLiteral("ID_Bsn"));
        WriteRegVariant(node ? Value(int(node->kind)) : Value::null(), key, QStringLiteral("ObjType"));
        reg.flush();
    });
}

void TfLCEntFrame::LoadFrame(const Value &business, quint16 kinds, bool selectionMode, const Value &functionCode,
                             const TSelectedObj &preselected, const Value &pageValue, const Value &warehouseFilter)
{
    WaitCursor wait;
    // Representatives are offered on the counteragent page only.
    if (kinds & lcKindBit(LCListedRepr))
        kinds = quint16((kinds & ~lcKindBit(LCListedRepr)) | lcKindBit(LCRepresentative));
    // For example, a set holding the listed-representative bit gets the representative bit in its
    // place. Kinds() therefore never holds LCListedRepr.
    m_kinds = kinds;
    m_selectionMode = selectionMode;
    m_functionCode = functionCode;
    m_pageValue = pageValue;
    m_warehouseFilter = warehouseFilter;
    // Clearing the record makes every page load again the first time its node is selected after
    // this call.
    m_pageBusiness.clear();
    fWare->setSelectionMode(selectionMode);

    {
        // Reset clears m_loading when the block ends, including when LoadBusinesses or the "no
        // business" error throws.
        m_loading = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_loading};
        // The business page's child view is given nullptr before clear() deletes the items it may
        // show.
        fBsnChildren->ShowChildren(nullptr);
        TreeView1->clear();
        // Any business other than -13 gets its kind nodes at the top level, with no business node.
        if (!(business == Value(-13))) {
            addKindNodes(nullptr, business);
        } else {
            // An empty or Null function code loads the businesses with Null in place of the
            // function.
            const bool anyFunction = functionCode.isNullOrEmpty();
            CurrentSession()->LoadBusinesses(m_businesses, int(CurrentSession()->id_User.toInt()),
                                             anyFunction ? Value::null() : functionCode);
            if (m_businesses.isEmpty())
                throw Error(QStringLiteral("Нет прав на работу ни с одним бизнесом"));
            // With one business its business node is left out, and the kind nodes go to the top
            // level.
            if (m_businesses.size() == 1) {
                addKindNodes(nullptr, m_businesses.first().id);
            } else {
                for (const TBsnObj &b : std::as_const(m_businesses)) {
                    auto *node = new LCEntTreeItem({LCBusiness, b.id, QStringLiteral("Бизнес: ") + b.Name});
                    node->setIcon(0, treeicons::business());
                    TreeView1->addTopLevelItem(node);
                    addKindNodes(node, b.id);
                }
            }
        }
        TreeView1->expandAll();
    }
    // m_loading kept onNodeChanged from running during the rebuild, so the empty page is set here.
    PageControl1->setCurrentWidget(tsEmpty);

    // Runs after m_loading is cleared, so selecting the object's node loads its page. Server
    // errors are swallowed.
    if (!preselected.id.isNullOrEmpty() && preselected.Kind != 0) {
        try {
            LocateObject(preselected.Kind, preselected.id);
        } catch (const std::exception &) {
            // A preselection the server cannot place leaves the tree as it is.
        }
    }

    // Counts every item in the tree; returning true keeps forEachItem going. For example, the
    // goods kind alone for one given business gives one node, which is selected while the tree is
    // hidden.
    int nodes = 0;
    QTreeWidgetItem *only = nullptr;
    TreeView1->forEachItem([&](QTreeWidgetItem *item) {
        ++nodes;
        only = item;
        return true;
    });
    if (nodes == 1) {
        if (TreeView1->currentItem() != only)
            TreeView1->setCurrentItem(only);
        TreeView1->hide();
        aShowTree->setChecked(false);
    } else {
        TreeView1->show();
        aShowTree->setChecked(true);
    }
}

void TfLCEntFrame::addKindNodes(QTreeWidgetItem *parent, const Value &business)
{
    // The order of this table is the order of the nodes in the tree.
    struct KindNode {
        quint8 kind;
        quint16 bits;
        const char16_t *caption;
        QStyle::StandardPixmap icon;
    };
    const KindNode kinds[] = {
        {LCAccount, lcKindBit(LCAccount), u"Счета", QStyle::SP_DriveHDIcon},
        {LCWarehouse, lcKindBit(LCWarehouse), u"Склады", QStyle::SP_DirIcon},
        {LCManufacture, lcKindBit(LCManufacture), u"Производство", QStyle::SP_ComputerIcon},
        {LCCounteragent, quint16(lcKindBit(LCCounteragent) | lcKindBit(LCRepresentative)), u"Контрагенты",
         QStyle::SP_DirLinkIcon},
        {LCGoods, lcKindBit(LCGoods), u"Товар", QStyle::SP_FileDialogContentsView},
    };
    for (const KindNode &k : kinds) {
        if (!(m_kinds & k.bits))
            continue;
        // Each kind node carries its business, so FindNode can match on kind and business
        // together.
        auto *node = new LCEntTreeItem({k.kind, business, QString::fromUtf16(k.caption)});
        node->setIcon(0, style()->standardIcon(k.icon));
        if (parent)
            parent->addChild(node);
        else
            TreeView1->addTopLevelItem(node);
    }
}

// Items of any other type, or no current item, give nullptr.
const TEObj *TfLCEntFrame::SelectedNode() const
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item || item->type() != LCEntTreeItem::Type)
        return nullptr;
    return &static_cast<LCEntTreeItem *>(item)->obj;
}

quint8 TfLCEntFrame::SelectedKind() const
{
    const TEObj *node = SelectedNode();
    return node ? node->kind : 0;
}

QWidget *TfLCEntFrame::CurrentPage() const
{
    return PageControl1->currentWidget();
}

// Only the three list kinds have a TfLCObjList; goods and counteragents return nullptr and are
// handled by the callers.
TfLCObjList *TfLCEntFrame::listFor(quint8 kind) const
{
    switch (kind) {
    case LCAccount: return fAccList;
    case LCWarehouse: return fWHList;
    case LCManufacture: return fMNList;
    default: return nullptr;
    }
}

// Returns an id only while the selected node's own page is shown. For example, a warehouse node
// without rights shows tsNoRights, which is not the list's parent, so the result is Null.
Value TfLCEntFrame::CurrentObjectId() const
{
    const TEObj *node = SelectedNode();
    if (!node)
        return Value::null();
    if (TfLCObjList *list = listFor(node->kind))
        return CurrentPage() == list->parentWidget() ? list->CurrentObjectId() : Value::null();
    if (node->kind == LCGoods && CurrentPage() == tsGoods)
        return fWare->GetGoodsID();
    if (node->kind == LCCounteragent && CurrentPage() == tsCA && fCaNavigator)
        return fCaNavigator->currentId(RepresentativeChosen());
    return Value::null();
}

QString TfLCEntFrame::CurrentObjectName() const
{
    const TEObj *node = SelectedNode();
    if (!node)
        return QString();
    if (TfLCObjList *list = listFor(node->kind))
        return CurrentPage() == list->parentWidget() ? list->CurrentObjectName() : QString();
    if (node->kind == LCGoods && CurrentPage() == tsGoods)
        return fWare->GetGoodsName();
    if (node->kind == LCCounteragent && CurrentPage() == tsCA && fCaNavigator)
        return fCaNavigator->currentName(RepresentativeChosen());
    return QString();
}

// True only on the counteragent page, with the representative bit in the kind set, when the
// navigator reports a representative.
bool TfLCEntFrame::RepresentativeChosen() const
{
    if (!fCaNavigator || SelectedKind() != LCCounteragent || CurrentPage() != tsCA
        || !(m_kinds & lcKindBit(LCRepresentative)))
        return false;
    return fCaNavigator->representativeChosen();
}

Value TfLCEntFrame::CurrentReprCA() const
{
    return fCaNavigator ? fCaNavigator->reprCounteragent() : Value::null();
}

QString TfLCEntFrame::CurrentReprCAName() const
{
    return fCaNavigator ? fCaNavigator->reprCounteragentName() : QString();
}

// Returns the first match in forEachItem order; returning false stops the walk.
LCEntTreeItem *TfLCEntFrame::FindNode(quint8 kind, const Value &business) const
{
    LCEntTreeItem *found = nullptr;
    TreeView1->forEachItem([&](QTreeWidgetItem *item) {
        if (item->type() == LCEntTreeItem::Type) {
            auto *node = static_cast<LCEntTreeItem *>(item);
            if (node->obj.kind == kind && node->obj.business == business) {
                found = node;
                return false;
            }
        }
        return true;
    });
    return found;
}

// A business node is always allowed. A kind needs any one of its listed rights in that business,
// and unknown kinds are refused.
bool TfLCEntFrame::hasRightFor(quint8 kind, const Value &business) const
{
    const auto any = [&business](std::initializer_list<int> codes) {
        for (int code : codes)
            if (CurrentSession()->HasRight(code, business))
                return true;
        return false;
    };
    switch (kind) {
    case LCBusiness: return true;
    case LCAccount: return any({RightFinOper});
    case LCWarehouse: return any({RightWareOper, RightOrderCosting});
    case LCManufacture: return any({RightWareOper});
    case LCCounteragent: return any({RightWareOper, RightFinOper, RightServicesOper});
    case LCGoods: return any({RightWareOper, RightOrderCosting});
    default: return false;
    }
}

// m_pendingLocate is Null here unless LocateObject has selected the node.
void TfLCEntFrame::onNodeChanged()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    const TEObj *node = SelectedNode();
    if (!node) {
        PageControl1->setCurrentWidget(tsEmpty);
        emit chosenChanged();
        return;
    }
    if (node->kind == LCBusiness) {
        lbBsn->setText(node->caption);
        fBsnChildren->ShowChildren(item);
        PageControl1->setCurrentWidget(tsBsn);
        emit chosenChanged();
        return;
    }
    // showPage gets a copy of the record, so it does not work through a pointer into the tree
    // item.
    const TEObj copy = *node;
    runGuarded([&] { showPage(copy, m_pendingLocate); });
    emit chosenChanged();
}

void TfLCEntFrame::showPage(const TEObj &node, const Value &locate)
{
    if (!hasRightFor(node.kind, node.business)) {
        PageControl1->setCurrentWidget(tsNoRights);
        return;
    }
    // try_emplace records -1 for a kind not shown before, so its first selection counts as another
    // business. The business is set to -1 before a load and set back only after the load returns,
    // so a load that throws is tried again on the next selection.
    auto &shownBusiness = m_pageBusiness.try_emplace(node.kind, Value(-1)).first->second;
    const bool otherBusiness = !(shownBusiness == node.business);
    if (TfLCObjList *list = listFor(node.kind)) {
        PageControl1->setCurrentWidget(list->parentWidget());
        // A list loads again for another business or an object to locate. Otherwise it keeps its
        // rows and position.
        if (otherBusiness || !locate.isNullOrEmpty()) {
            shownBusiness = Value(-1);
            list->ShowObjects(node.business, locate, m_selectionMode, !m_selectionMode, false);
            shownBusiness = node.business;
        }
        return;
    }
    if (node.kind == LCGoods) {
        PageControl1->setCurrentWidget(tsGoods);
        // Without a warehouse filter the whole catalogue loads; with one, only the goods for that
        // warehouse load. The same business with an object to locate only moves to it.
        if (otherBusiness) {
            shownBusiness = Value(-1);
            if (m_warehouseFilter.isNullOrEmpty())
                fWare->LoadGoodsCatalogue(locate, node.business, m_pageValue);
            else
                fWare->LoadGoodsForWarehouse(locate, node.business, m_pageValue, m_warehouseFilter);
            shownBusiness = node.business;
        } else if (!locate.isNullOrEmpty()) {
            fWare->LocateGoods(locate);
        }
        return;
    }
    if (node.kind == LCCounteragent) {
        PageControl1->setCurrentWidget(tsCA);
        if (!fCaNavigator)
            return;
        // The pending kind says whether the id to locate is a representative rather than a
        // counteragent.
        const bool repr = m_pendingKind == LCRepresentative || m_pendingKind == LCListedRepr;
        if (otherBusiness || !locate.isNullOrEmpty()) {
            shownBusiness = Value(-1);
            // Choosing offers the counteragents in use; the catalogue shows every one.
            const Value disabled = m_selectionMode ? Value(false) : Value::null();
            // For a representative, the fourth argument of UNSel_ReprBsn is read back as its
            // counteragent. The page loads that counteragent, and the representative is then
            // located within it.
            Value ca = repr ? Value::null() : locate;
            if (repr) {
                QList<Value> args{locate, Value::null(), Value::null(), Value::null()};
                CurrentSession()->rsCA().call(QStringLiteral("UNSel_ReprBsn"), args);
                ca = args.value(3);
            }
            // The last flag offers the representatives list when browsing, or when representatives
            // are in the kind set.
            fCaNavigator->loadPage(ca, node.business, disabled, m_selectionMode, !m_selectionMode,
                                   bool(m_kinds & lcKindBit(LCRepresentative)),
                                   !m_selectionMode || (m_kinds & lcKindBit(LCRepresentative)));
            if (repr)
                fCaNavigator->locateRepresentative(locate);
            shownBusiness = node.business;
        }
        return;
    }
}

// The three list kinds report success with a return of 1 and put the business in the second
// argument. The other kinds return the business itself, and -1 when the object is not found. For
// example, UNSel_CABsn returning -1 gives Null.
Value TfLCEntFrame::objectBusiness(quint8 kind, const Value &id) const
{
    ServerLink &link = CurrentSession()->rsCA();
    switch (kind) {
    case LCAccount:
    case LCWarehouse:
    case LCManufacture: {
        const QString method = kind == LCAccount     ? QStringLiteral("UNSel_AccBsn")
                               : kind == LCWarehouse ? QStringLiteral("UNSel_WHBsn")
                                                     : QStringLiteral("UNSel_ManufBsn");
        QList<Value> args{id, Value::null(), Value::null()};
        return link.call(method, args) == Value(1) ? args.at(1) : Value::null();
    }
    case LCCounteragent: {
        QList<Value> args{id, Value::null(), Value::null()};
        const Value r = link.call(QStringLiteral("UNSel_CABsn"), args);
        return r == Value(-1) ? Value::null() : r;
    }
    case LCRepresentative:
    case LCListedRepr: {
        QList<Value> args{id, Value::null(), Value::null(), Value::null()};
        const Value r = link.call(QStringLiteral("UNSel_ReprBsn"), args);
        return r == Value(-1) ? Value::null() : r;
    }
    case LCGoods: {
        QList<Value> args{id};
        const Value r = link.call(QStringLiteral("UNSel_PL_GoodsInf"), args);
        return r == Value(-1) ? Value::null() : r;
    }
    default: return Value::null();
    }
}

bool TfLCEntFrame::LocateObject(quint8 kind, const Value &id)
{
    const Value business = objectBusiness(kind, id);
    if (business.isNullOrEmpty())
        return false;
    // Representatives, listed or not, live on their business's counteragent node.
    const quint8 nodeKind = kind == LCRepresentative || kind == LCListedRepr ? quint8(LCCounteragent) : kind;
    LCEntTreeItem *item = FindNode(nodeKind, business);
    if (!item)
        return false;
    // showPage reads these while the page loads, either directly or through currentItemChanged and
    // onNodeChanged. Clear resets them when the function ends, including by an exception.
    m_pendingLocate = id;
    m_pendingKind = kind;
    struct Clear {
        Value &v;
        quint8 &k;
        ~Clear()
        {
            v = Value::null();
            k = 0;
        }
    } clear{m_pendingLocate, m_pendingKind};
    // Selecting the current item again emits no change, so the page is moved to the object
    // directly.
    if (TreeView1->currentItem() == item) {
        showPage(item->obj, id);
        emit chosenChanged();
    } else {
        TreeView1->setCurrentItem(item);
    }
    TreeView1->scrollToItem(item);
    return true;
}

void TfLCEntFrame::ToggleTree()
{
    // Flips the visibility and keeps the checked state of aShowTree in step with it.
    TreeView1->setVisible(TreeView1->isHidden());
    aShowTree->setChecked(!TreeView1->isHidden());
}

bool TfLCEntFrame::TreeShown() const
{
    return !TreeView1->isHidden();
}

} // namespace vl
