// The banded tree: nodes from the key and parent fields of a dataset, bands over the columns,
// expanding, sorting and the footer sums.

#include "memtable.h"
#include "support.h"

#include "common/bandedtree.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeView>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// Before each test, the fixture fills a dataset and builds a tree over it with two bands and three
// columns.
class BandedTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QList<FieldDesc> fields{{u"id"_s, FieldType::Integer},
                                      {u"parent"_s, FieldType::Integer},
                                      {u"Name"_s, FieldType::String, 50},
                                      {u"Sum"_s, FieldType::Float}};
        // Two leaf rows share the key -1 under parent 2, so keys need not be unique for leaves to
        // appear. Rows 7 and 8 name each other as parent. The tests expect Петля Б at the top with
        // Петля А as its child, and row 9, which names itself, at the top.
        fillTable(ds, fields,
                  {
                      {Value(1), Value::null(), Value(u"Металл"_s), Value(1000.0)},
                      {Value(2), Value(1), Value(u"Крепеж"_s), Value(400.0)},
                      {Value(-1), Value(2), Value(u"Болт"_s), Value(150.0)},
                      {Value(-1), Value(2), Value(u"Анкер"_s), Value(250.0)},
                      {Value(3), Value::null(), Value(u"Дерево"_s), Value(250.5)},
                      // A loop of two rows and a row that names itself: none of them is lost.
                      {Value(7), Value(8), Value(u"Петля А"_s), Value::null()},
                      {Value(8), Value(7), Value(u"Петля Б"_s), Value::null()},
                      {Value(9), Value(9), Value(u"Сам себе"_s), Value::null()},
                  });
        tree.addBand(u"Название"_s);
        tree.addBand(u"Состояние"_s);
        // Columns are numbered in the order they are added: Sum is 0, Name is 1, id is 2.
        // visibleColumns() returns {1, 0} because Name sits in band 0 and Sum in band 1. The
        // hidden id column is left out.
        tree.addColumn(u"Sum"_s, u"Сумма"_s, 1).setFooterSum(true);
        tree.addColumn(u"Name"_s, u"Название"_s, 0, 200);
        tree.addColumn(u"id"_s, u"Код"_s, 0).setVisible(false);
        // Nodes are built from the id and parent fields of the current dataset rows.
        tree.setDataSet(&ds, u"id"_s, u"parent"_s);
        tree.resize(500, 300);
    }

    // Lists the shown nodes from start downwards. Each node is indented two spaces per level and
    // shows the text of column 1, the name.
    QStringList shownNames(const QModelIndex &start = QModelIndex()) const
    {
        QStringList out;
        for (const QModelIndex &n : tree.visibleNodes(start))
            out << QString(tree.level(n) * 2, u' ') + tree.nodeText(n, 1);
        return out;
    }

    ClientDataSet ds;
    BandedTree tree;
};

TEST_F(BandedTreeTest, NodesFollowKeyAndParentAndExpand)
{
    EXPECT_EQ(tree.visibleColumns(), (QList<int>{1, 0}));
    EXPECT_EQ(shownNames(), (QStringList{u"Металл"_s, u"Дерево"_s, u"Петля Б"_s, u"Сам себе"_s}));
    const QModelIndex metal = tree.topLevelNode(0);
    // expandBranch opens the whole subtree. Крепеж's children appear even though only Металл was
    // passed.
    tree.expandBranch(metal);
    EXPECT_EQ(shownNames(), (QStringList{u"Металл"_s, u"  Крепеж"_s, u"    Болт"_s, u"    Анкер"_s, u"Дерево"_s,
                                         u"Петля Б"_s, u"Сам себе"_s}));
    tree.expandBranch(tree.topLevelNode(2));
    EXPECT_EQ(shownNames(tree.topLevelNode(2)), (QStringList{u"Петля Б"_s, u"  Петля А"_s}));
    // Collapsing also collapses descendants, so Крепеж is no longer expanded either.
    tree.collapseBranch(metal);
    EXPECT_FALSE(tree.isExpanded(tree.childNode(metal, 0)));
    EXPECT_EQ(shownNames(metal), QStringList{u"Металл"_s});

    // A filter on the dataset builds the nodes again.
    ds.setFilterText(u"Name<>'Дерево'"_s);
    ds.setFiltered(true);
    // The filter removes Дерево, leaving three top-level nodes.
    EXPECT_EQ(tree.topLevelCount(), 3);
    const QModelIndex screw = tree.findNode([](const RowView &r) { return r[u"Name"].toString() == u"Болт"; });
    ASSERT_TRUE(screw.isValid());
    // Болт can be found at level 2 even after the rebuild caused by the filter.
    EXPECT_EQ(tree.level(screw), 2);
}

TEST_F(BandedTreeTest, TitleClicksSortEachLevelAndTheFooterSumsTheTop)
{
    // The header only takes real mouse clicks once the tree is shown and exposed.
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.expandBranch(tree.topLevelNode(0));
    QHeaderView *header = tree.view()->header();
    // The band row takes the upper half of the header; a click there sorts nothing.
    const int name = header->sectionViewportPosition(1) + 10;
    // A click at y = 3 lands in the band row, which sorts nothing.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(name, 3));
    EXPECT_EQ(tree.sortColumn(), -1);
    // A click near the bottom edge lands on the Name column title. It sorts by name ascending,
    // separately at each level, so Анкер comes before Болт.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(name, header->height() - 4));
    EXPECT_EQ(tree.sortColumn(), 1);
    EXPECT_EQ(shownNames(), (QStringList{u"Дерево"_s, u"Металл"_s, u"  Крепеж"_s, u"    Анкер"_s, u"    Болт"_s,
                                         u"Петля Б"_s, u"Сам себе"_s}));
    // Sorting by Sum in descending order puts Металл (1000) before Дерево (250.5) and Анкер (250)
    // before Болт (150).
    tree.sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(shownNames().mid(0, 5),
              (QStringList{u"Металл"_s, u"  Крепеж"_s, u"    Анкер"_s, u"    Болт"_s, u"Дерево"_s}));

    tree.setShowFooter(true);
    // The footer sums only top-level rows: 1000 + 250.5 = 1250.5. Children such as Крепеж's 400
    // are excluded, and the Null sums of the loop rows add nothing.
    EXPECT_EQ(tree.footerValue(0), Value(1250.5));
    // The footer text uses a comma as the decimal separator.
    EXPECT_EQ(tree.footerText(0), u"1250,5"_s);
    // The Name column has no footer sum, so its footer value is Null.
    EXPECT_TRUE(tree.footerValue(1).isNull());
    EXPECT_FALSE(tree.grab().isNull());
}

} // namespace
