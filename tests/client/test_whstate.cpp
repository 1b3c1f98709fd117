// The warehouse state window against the real demo server: first start, the caption's suffix,
// the remembered warehouse, the tree's figures and order, refresh that comes back to the focused
// node, a new operation after refresh with its red row, the popup's commands, the preview, and a
// printed PDF read back with pdftotext.
#include "lcsupport.h"
#include "xlsxread.h"

#include "common/bandedtree.h"
#include "common/foMyFunc.h"
#include "common/regstore.h"
#include "reports/frMov_GoodsLC.h"
#include "reports/uMovWHLC.h"

#include "db.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QTreeView>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// Text the window's title carries after its name; the tests check that it appears exactly once
// after repeated loads.
const QString kSuffix = QStringLiteral(" - последнее обновление ");

// Each test signs in as "manager" on the demo server and opens the state window through the public
// entry point.
class WarehouseState : public LCServer {
protected:
    void SetUp() override { signIn(QStringLiteral("manager")); }
    // Deleting through the QPointer is harmless when the window is already gone; the direct
    // connection is closed after it.
    void TearDown() override
    {
        delete window.data();
        m_direct.reset();
    }

    // Opens a second connection to the same database on first use, so tests can look up ids and
    // insert operations behind the client's back.
    server::Db &direct()
    {
        if (!m_direct)
            m_direct = server::Db::open(db->url());
        return *m_direct;
    }
    // The const_cast lets a const lookup reach the lazily opened connection; the id is that of the
    // warehouse named "Центральный склад" in business(0).
    qint64 central() const
    {
        return const_cast<WarehouseState *>(this)
            ->direct()
            .scalar(QStringLiteral("SELECT id FROM warehouses WHERE name = 'Центральный склад' AND business_id = ?"),
                    {business(0)})
            .toInt();
    }
    // Opens the window for a warehouse or for null and keeps the frame and its tree for the
    // assertions.
    void open(const Value &warehouse)
    {
        window = ShowWarehouseState(warehouse, true);
        ASSERT_TRUE(window);
        frame = window->fMov_Goods1;
        tree = frame->dxDBTreeList1;
    }
    // The first node, in tree order, whose row satisfies the predicate.
    QModelIndex find(const std::function<bool(const RowView &)> &match) const { return tree->findNode(match); }
    // Goods rows are those with a non-null id_Goods; this returns the first such node, in tree
    // order, for the given goods.
    QModelIndex goodsNode(qint64 goods) const
    {
        return find(
            [goods](const RowView &r) { return !r.isNull(u"id_Goods") && r.value(u"id_Goods").toInt() == goods; });
    }
    // Walks the whole tree depth first and returns the category row (no id_Goods) with the
    // greatest level; the strict comparison keeps the first found among equally deep ones.
    QModelIndex deepestCategory() const
    {
        QModelIndex best;
        int level = -1;
        const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            // An invalid parent stands for the root, whose children are the top-level nodes.
            for (int i = 0; i < (parent.isValid() ? tree->childCount(parent) : tree->topLevelCount()); ++i) {
                const QModelIndex n = parent.isValid() ? tree->childNode(parent, i) : tree->topLevelNode(i);
                if (tree->nodeRow(n).isNull(u"id_Goods") && tree->level(n) > level) {
                    best = n;
                    level = tree->level(n);
                }
                // Goods nodes are walked too, though they have no children to add.
                walk(n);
            }
        };
        walk(QModelIndex());
        return best;
    }
    Value rowValue(const QModelIndex &n, const char16_t *field) const { return tree->nodeRow(n).value(field); }

    // Becomes null once the window is deleted, which the first test uses to see that closing frees
    // it.
    QPointer<TMovWH> window;
    TfMov_GoodsLC *frame = nullptr;
    BandedTree *tree = nullptr;

private:
    std::unique_ptr<server::Db> m_direct;
};

// Starts with nothing remembered, loads warehouses, closes, and reopens with null to get the
// remembered one back.
TEST_F(WarehouseState, FirstStartThenAWarehouseThatIsRemembered)
{
    open(Value::null());
    EXPECT_EQ(tree->topLevelCount(), 0) << "nothing remembered: an empty tree";
    EXPECT_TRUE(window->edWH->text().isEmpty());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Состояние склада") + kSuffix))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->parentWidget(), nullptr) << "a window of its own";

    // Three warehouses in a row: the suffix stays single.
    for (int row = 0; row < 3; ++row)
        window->LoadState(Value(central() + row % 2), true);
    // Each load replaces the suffix rather than appending another one.
    EXPECT_EQ(window->windowTitle().count(kSuffix), 1);
    EXPECT_EQ(window->edWH->text(), QStringLiteral("ООО «Вектор»/Центральный склад"));
    EXPECT_GT(tree->topLevelCount(), 0);
    EXPECT_TRUE(tree->isExpanded(tree->topLevelNode(0))) << "the first node opens";
    EXPECT_EQ(tree->focusedNode(), tree->topLevelNode(0));

    window->close();
    // Closing only schedules the window's deletion; sending the deferred deletes frees it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull()) << "freed when closed";
    // The last loaded warehouse is stored under MovWH as ID_Warehouse2.
    EXPECT_EQ(ReadRegVariant(regKey(QStringLiteral("MovWH")), QStringLiteral("ID_Warehouse2")).toInt(), central());

    open(Value::null());
    EXPECT_EQ(window->warehouse().toInt(), central()) << "the remembered warehouse";
    EXPECT_EQ(window->edWH->text(), QStringLiteral("ООО «Вектор»/Центральный склад"));
    EXPECT_GT(tree->topLevelCount(), 0);
}

// Checks the columns, the order of siblings and the category totals against the data the frame
// loaded.
TEST_F(WarehouseState, TreeShowsTheProvidersFiguresSortedBySum)
{
    open(Value(central()));
    ClientDataSet &ds = frame->cdsMovGoods;
    ASSERT_GT(ds.recordCount(), 0);
    // Captions under their bands, in order.
    QStringList captions;
    for (int c : tree->visibleColumns())
        captions << tree->column(c).caption();
    EXPECT_EQ(captions, QStringList({u"Название"_s, u"Валюта"_s, u"Ед. измерения"_s, u"Кол-во"_s, u"Сумма"_s,
                                     u"Сред. цена"_s, u"Кол-во рез."_s, u"Сумма рез."_s, u"Разница"_s}));
    EXPECT_EQ(tree->band(0).caption, u"Название"_s);
    EXPECT_EQ(tree->band(1).caption, u"Состояние"_s);

    // Siblings in ascending order of their sum.
    for (int i = 1; i < tree->topLevelCount(); ++i)
        EXPECT_LE(rowValue(tree->topLevelNode(i - 1), u"TotalSum").toDouble(),
                  rowValue(tree->topLevelNode(i), u"TotalSum").toDouble());
    // A category's figures are those of its children summed.
    const QModelIndex top = tree->topLevelNode(tree->topLevelCount() - 1);
    // Sums the children of the last top-level node, the one with the largest sum; the category's
    // own TotalSum must match within 1e-6.
    double sum = 0;
    for (int i = 0; i < tree->childCount(top); ++i)
        sum += rowValue(tree->childNode(top, i), u"TotalSum").toDouble();
    EXPECT_NEAR(sum, rowValue(top, u"TotalSum").toDouble(), 1e-6);
    // The texts of a goods row through the two formats.
    const QModelIndex goods = find([](const RowView &r) { return !r.isNull(u"id_Goods"); });
    ASSERT_TRUE(goods.isValid());
    const int avg = tree->findColumnByField(u"AvgPrice")->index();
    const Value price = rowValue(goods, u"AvgPrice");
    if (!price.isNullOrEmpty()) {
        EXPECT_TRUE(tree->nodeText(goods, avg).contains(u',')) << tree->nodeText(goods, avg).toStdString();
    }
    // The export action is found by its object name "Action2".
    EXPECT_EQ(window->findChild<QAction *>(QStringLiteral("Action2"))->text(), u"В Excel"_s);
}

// Focuses a goods item in the deepest category, saves two operations directly in the database, and
// checks the refreshed tree.
TEST_F(WarehouseState, RefreshComesBackToTheFocusedNodeAndShowsNewOperations)
{
    open(Value(central()));
    // A goods item deep in the tree, focused.
    const QModelIndex category = deepestCategory();
    ASSERT_TRUE(category.isValid());
    ASSERT_GT(tree->childCount(category), 0);
    QModelIndex goods;
    for (int i = 0; i < tree->childCount(category) && !goods.isValid(); ++i)
        if (!tree->nodeRow(tree->childNode(category, i)).isNull(u"id_Goods"))
            goods = tree->childNode(category, i);
    ASSERT_TRUE(goods.isValid());
    const qint64 goodsId = rowValue(goods, u"id_Goods").toInt();
    const qint64 ctg = rowValue(category, u"id_Ctg_Goods").toInt(); // indexes die with the reload
    const double amount = rowValue(goods, u"TotalAmount").toDouble();
    // The focused node is what Refresh must restore.
    tree->setFocusedNode(goods);

    // Saved meanwhile: a receipt of 5 and a reserve far beyond the stock.
    const qint64 now = DateTime::fromQDateTime(QDateTime::currentDateTime()).ms;
    // Each operation header gets one wares line for the focused goods at price 10; RETURNING id
    // supplies the header id for that line.
    for (const auto &[kind, in, qty] : {std::tuple{1, 1, 5.0}, std::tuple{201, 0, amount + 500}}) {
        const qint64 oper = direct().insertId(
            QStringLiteral("INSERT INTO lc_opers (oper_vid, business_id, date_local, type_in, currency_oper, "
                           "warehouse_id) VALUES (?, ?, ?, ?, 1, ?) RETURNING id"),
            {kind, business(0), now, in, central()});
        direct().exec(QStringLiteral("INSERT INTO lc_oper_wares (oper_id, goods_id, real_koef, amount, price) "
                                     "VALUES (?, ?, 1, ?, 10)"),
                      {oper, goodsId, qty});
    }
    // Reloading rebuilds the tree, so the node is found again through its goods id.
    frame->Refresh();
    const QModelIndex again = tree->focusedNode();
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(rowValue(again, u"id_Goods").toInt(), goodsId) << "the same goods item";
    // Only the receipt of 5 adds to the amount; the reserve leaves TotalAmount as it was.
    EXPECT_NEAR(rowValue(again, u"TotalAmount").toDouble(), amount + 5, 1e-6);
    // A reserve of amount + 500 against a stock of amount + 5 must push the difference below -50.
    EXPECT_LT(rowValue(again, u"AmountDelta").toDouble(), -50);
    const int name = tree->findColumnByField(u"Name")->index();
    // Such a row is painted with a pure red background in the Name column.
    EXPECT_EQ(tree->cellStyle(again, name).background, QColor(255, 0, 0)) << "red below -50";

    // A category focused: back to it.
    frame->LocateNode(-13, int(ctg));
    frame->Refresh();
    EXPECT_EQ(rowValue(tree->focusedNode(), u"id_Ctg_Goods").toInt(), ctg);
    // A restored category comes back expanded.
    EXPECT_TRUE(tree->isExpanded(tree->focusedNode()));

    // Nothing focused: the top level only collapses.
    tree->view()->setCurrentIndex(QModelIndex());
    frame->Refresh();
    for (int i = 0; i < tree->topLevelCount(); ++i)
        EXPECT_FALSE(tree->isExpanded(tree->topLevelNode(i)));
}

// The expand and collapse commands follow the focused node's state; the export command stays
// enabled in every case.
TEST_F(WarehouseState, PopupCommandsByTheFocusedNode)
{
    open(Value(central()));
    const QModelIndex category = deepestCategory();
    ASSERT_TRUE(category.isValid());
    // The first child of the deepest category; the cases treat it as a leaf.
    const QModelIndex leaf = tree->childNode(category, 0);
    const struct {
        const char *what;
        QModelIndex node;
        bool expanded;
        bool expand, collapse;
    } cases[] = {
        {"collapsed branch", category, false, true, false},
        {"expanded branch", category, true, true, true},
        {"leaf", leaf, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case calls LocateNode with -13 in both places first, then locates its node by goods
        // id or by category id.
        frame->LocateNode(-13, -13);
        if (!rowValue(c.node, u"id_Goods").isNullOrEmpty())
            frame->LocateNode(int(rowValue(c.node, u"id_Goods").toInt()), -13);
        else
            frame->LocateNode(-13, int(rowValue(c.node, u"id_Ctg_Goods").toInt()));
        // The expanded state is set after locating, so it is the state the popup sees.
        tree->setExpanded(tree->focusedNode(), c.expanded);
        // Recomputes the commands' enabled state for the focused node.
        frame->updatePopup();
        EXPECT_EQ(frame->aExpandNode->isEnabled(), c.expand);
        EXPECT_EQ(frame->aCollapseNode->isEnabled(), c.collapse);
        EXPECT_TRUE(frame->aNodeExp->isEnabled());
    }
    // "Закрыть ветку" closes the branch and all below it.
    frame->LocateNode(-13, int(rowValue(category, u"id_Ctg_Goods").toInt()));
    const QModelIndex focused = tree->focusedNode();
    // Expanding first makes the collapse command enabled after the next updatePopup.
    frame->aExpandNode->trigger();
    EXPECT_TRUE(tree->isExpanded(focused));
    frame->updatePopup();
    frame->aCollapseNode->trigger();
    EXPECT_FALSE(tree->isExpanded(focused));
}

TEST_F(WarehouseState, PrintedPdfHoldsTitlesAndRows)
{
    // Skips instead of failing when the PDF cannot be read back.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    open(Value(central()));
    // Expanding everything makes every node part of the printout.
    tree->expandAll();
    // The label's text is printed as the title on each page.
    frame->lblInfo->setText(QStringLiteral("Остатки на складе"));
    const QString pdf = dir.filePath(QStringLiteral("state.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // Takes the page settings the frame keeps for printing; the assertions below expect them to
    // give US Letter paper.
    ApplyTreePageSettings(&printer, frame->printSettings());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Returns the number of pages printed; the per-page counts below depend on it.
    const int pages = frame->PrintTo(&printer);
    ASSERT_GT(pages, 0);
    const QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    EXPECT_NEAR(paper.width(), 215.9, 0.1);
    EXPECT_NEAR(paper.height(), 279.4, 0.1);

    QProcess reader;
    // -layout keeps the columns on their lines and "-" writes the text to standard output.
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    for (const QString &title : {u"Название"_s, u"Состояние"_s, u"Кол-во"_s, u"Сред. цена"_s, u"Разница"_s})
        EXPECT_TRUE(text.contains(title)) << title.toStdString();
    // Bands, captions and the title on every page.
    EXPECT_EQ(text.count(u"Остатки на складе"_s), pages);
    EXPECT_EQ(text.count(u"Сред. цена"_s), pages);
    // The last page's number shows the page count as the total, so "Страница N из N" must occur.
    EXPECT_TRUE(text.contains(QStringLiteral("Страница %1 из %1").arg(pages)));
    // Every node the tree shows, by name, with its figures as the tree shows them.
    const int name = tree->findColumnByField(u"Name")->index();
    const int sum = tree->findColumnByField(u"TotalSum")->index();
    // Sums are compared only where the tree shows text, so empty cells are not looked for.
    for (const QModelIndex &n : tree->visibleNodes()) {
        EXPECT_TRUE(text.contains(tree->nodeText(n, name))) << tree->nodeText(n, name).toStdString();
        if (!tree->nodeText(n, sum).isEmpty()) {
            EXPECT_TRUE(text.contains(tree->nodeText(n, sum))) << tree->nodeText(n, sum).toStdString();
        }
    }
}

TEST_F(WarehouseState, PreviewOpensThePrintPreview)
{
    open(Value(central()));
    bool painted = false;
    // Handles the dialog named "PrintPreview" when it opens: it must be a print preview dialog
    // with child widgets, and rejecting it closes it.
    msgs.onDialog(QStringLiteral("PrintPreview"), [&](QDialog &d) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(&d);
        ASSERT_NE(preview, nullptr);
        painted = preview->findChild<QWidget *>() != nullptr;
        d.reject();
    });
    frame->aPreview->trigger();
    EXPECT_TRUE(painted);
    // Every dialog the command opened was handled.
    EXPECT_FALSE(msgs.pendingDialogs());
}

TEST_F(WarehouseState, ExportedBranchIsTheFocusedNodeAndWhatItShows)
{
    // Records the files the export asks to open instead of opening them.
    RecordingShell shell;
    open(Value(central()));
    const QModelIndex category = deepestCategory();
    ASSERT_TRUE(category.isValid());
    frame->LocateNode(-13, int(rowValue(category, u"id_Ctg_Goods").toInt()));
    const QModelIndex focused = tree->focusedNode();
    // The count includes the focused node itself, since the sheet's rows from A3 on start with it;
    // more than one means its branch is open.
    const int shown = int(tree->visibleNodes(focused).size());
    ASSERT_GT(shown, 1) << "the branch is open";
    const int name = tree->findColumnByField(u"Name")->index();
    const QString first = tree->nodeText(focused, name);
    frame->updatePopup();
    // Exports only the focused branch, not the whole tree.
    frame->aNodeExp->trigger();
    ASSERT_EQ(shell.opened.size(), 1);
    const SheetData sheet = SheetData::read(shell.opened.first());
    // No title: the bands, the captions, then the branch as the tree shows it.
    EXPECT_EQ(sheet.value(QStringLiteral("A1")).toString(), u"Название"_s);
    EXPECT_EQ(sheet.value(QStringLiteral("A2")).toString(), u"Название"_s);
    // The name is compared trimmed, so any padding in the exported cell does not matter.
    EXPECT_EQ(sheet.value(QStringLiteral("A3")).toString().trimmed(), first);
    // Two header rows (bands, then captions) plus one row per shown node of the branch.
    EXPECT_EQ(sheet.maxRow, 2 + shown);
}

TEST_F(WarehouseState, WithoutTheRightNothingOpens)
{
    // A user without the right: the entry point throws and leaves no state window among the
    // top-level widgets.
    signIn(QStringLiteral("restricted"));
    EXPECT_THROW(ShowWarehouseState(Value::null(), true), std::exception);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TMovWH *>(w), nullptr);
}

} // namespace
