// The grid tools in the windows, against the demo server: the archive's filter panel as the user
// types, together with the kind filter; the archive's "В Excel" and the goods list's export.

#include "lcsupport.h"
#include "xlsxread.h"

#include "archive/frArcLc.h"
#include "archive/uArcLc.h"
#include "catalogue/uBsnSelector.h"
#include "common/datagrid.h"
#include "common/dateedit.h"
#include "gridtools/uEhGridFilter.h"
#include "goods/frWare.h"
#include "goods/frWareCtgTree.h"
#include "operations/uFormApi_OperLC.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// Every test signs in as admin first. The archive window is deleted after each test, so the next
// one builds its own.
class GridToolsWindows : public LCServer {
protected:
    void SetUp() override { signIn(u"admin"_s); }
    void TearDown() override { delete TArcLc::instance(); }

    // The archive of the first demo business over the last 400 days.
    TfArcLc *openArchive()
    {
        const Value wanted = business(0);
        // With a null business ShowArchive asks for one through the business selector; this
        // handler picks the first demo business there and confirms.
        msgs.on<TBsnSelector>(u"BsnSelector"_s, [wanted](TBsnSelector &d) {
            EXPECT_TRUE(d.cdsBsn.locate(u"id_business"_s, wanted));
            click(d, "btnOK");
        });
        Value bsn = Value::null();
        ShowArchive(bsn);
        TArcLc *w = TArcLc::instance();
        // Callers assert on the result, so an archive that did not open ends the test there.
        if (!w)
            return nullptr;
        w->fArcLc->dtFrom->setDate(QDate::currentDate().addDays(-400));
        // The start date changes after the window has opened, so the list must be loaded again to
        // cover the 400 days.
        w->fArcLc->RefreshList();
        return w->fArcLc;
    }

    // Rows of the list whose goods name holds the text (without regard to case), sorted.
    static QStringList rowsWith(const ClientDataSet &ds, const QString &text, bool reserves = true)
    {
        // Each row becomes "id/name/amount" and the list is sorted, so two lists compare without
        // regard to order. Empty text matches every row, which is how the tests read what the list
        // shows now.
        QStringList out;
        for (int row = 0; row < ds.recordCount(); ++row) {
            const RowView r = ds.rowAt(row);
            // With reserves false, rows whose OperVid is 201 are skipped; these are the rows the
            // kind filter below is expected to take away.
            if (!reserves && r[u"OperVid"].toInt() == 201)
                continue;
            if (r[u"WareName"].toString().contains(text, Qt::CaseInsensitive))
                out << r[u"id_LC_Oper"].toString() + u'/' + r[u"WareName"].toString() + u'/'
                           + r[u"AmountOper"].toString();
        }
        out.sort();
        return out;
    }
};

TEST_F(GridToolsWindows, FilterPanelNarrowsTheListAsTheUserTypes)
{
    TfArcLc *f = openArchive();
    ASSERT_NE(f, nullptr);
    ClientDataSet &ds = f->cdsLcList;
    const int everything = ds.recordCount();
    // A part of a goods name, typed in another case than the list has it.
    QString name;
    // The loop stops at the first goods name of six or more characters.
    for (int row = 0; row < everything && name.size() < 6; ++row)
        name = ds.rowAt(row)[u"WareName"].toString();
    ASSERT_GE(name.size(), 6) << "the demo has goods with names";
    // This takes characters 1 to 4, upper-cased, so "Дрель ударная" would give "РЕЛЬ". That
    // matches only if the filter ignores case and looks inside the name rather than at its start.
    const QString typed = name.mid(1, 4).toUpper();
    // Both expectations come from the full list, before any filter is set.
    const QStringList expected = rowsWith(ds, typed);
    const QStringList expectedNoReserves = rowsWith(ds, typed, false);
    ASSERT_LT(expected.size(), everything);

    TEhGridFilter *panel = f->GridFilter;
    // The menu is filled as it is about to show, so the signal is sent before its actions are
    // searched.
    emit panel->ColumnMenu()->aboutToShow();
    QAction *item = nullptr;
    for (QAction *a : panel->ColumnMenu()->actions())
        if (a->text() == u"Наименование товара/услуги")
            item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_NE(panel->TextEditor(), nullptr);
    typeText(panel->TextEditor(), typed);
    EXPECT_EQ(rowsWith(ds, QString()), expected);
    EXPECT_EQ(f->grdArc->findColumnByField(u"WareName")->titleColor(), QColor(Qt::red));
    // The status panel counts the filtered list, not the full one.
    EXPECT_EQ(f->StatusPanels[0]->text(), u"Всего записей: "_s + QString::number(ds.recordCount()));

    // The kind filter joins the typed text; neither loses the other.
    f->miRez->trigger();
    // The expected rows both hold the typed text and lack OperVid 201.
    EXPECT_EQ(rowsWith(ds, QString()), expectedNoReserves);
    // Removing a typed character widens the text filter, so the list may grow, but the kind filter
    // must still keep the 201 rows out.
    QTest::keyClick(panel->TextEditor(), Qt::Key_Backspace);
    for (int row = 0; row < ds.recordCount(); ++row)
        EXPECT_NE(ds.rowAt(row)[u"OperVid"].toInt(), 201);
    EXPECT_GE(ds.recordCount(), expectedNoReserves.size());
    panel->TextEditor()->clear();
    f->miRez->trigger();
    EXPECT_EQ(ds.recordCount(), everything);
}

TEST_F(GridToolsWindows, ExcelCommandWritesTheListUnderItsTitle)
{
    // The shell records the file the command opens instead of showing it, and the sheet is read
    // from that file.
    RecordingShell shell;
    TfArcLc *f = openArchive();
    ASSERT_NE(f, nullptr);
    ClientDataSet &ds = f->cdsLcList;
    // The cursor is moved off the first record and must be back on record 2 after the export.
    ds.setRecNo(2);
    const QString number = ds.value(u"id_MainS").toString();
    ASSERT_TRUE(f->aExcel->isEnabled());
    f->aExcel->trigger();
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->aExcel->isEnabled());
    EXPECT_EQ(ds.recNo(), 2);
    ASSERT_EQ(shell.opened.size(), 1);
    const SheetData s = SheetData::read(shell.opened[0]);
    EXPECT_EQ(s.value(u"A1"_s), u"Архив операций"_s);
    EXPECT_EQ(s.value(u"A3"_s), u"Виза"_s);
    EXPECT_EQ(s.cell(u"A3"_s).rotation, 90);
    EXPECT_EQ(s.value(u"I3"_s), u"Количество"_s);
    EXPECT_EQ(s.value(u"J4"_s), u"Ед. изм."_s);
    // "Количество" is a band over two columns, with "Ед. изм." under the second. H3:H4 is a
    // single-column title spanning both title rows.
    EXPECT_TRUE(s.merges.contains(u"I3:J3"_s));
    EXPECT_TRUE(s.merges.contains(u"K3:M3"_s)); // "Сумма" over price, sum and currency
    EXPECT_TRUE(s.merges.contains(u"H3:H4"_s));
    // Title rows 3 and 4 come under the heading, so record 1 is on row 5 and record 2 on row 6.
    // Column C holds id_MainS.
    EXPECT_EQ(s.value(u"C6"_s), number);
    // Rows 1 to 4 hold the heading and the titles, followed by one row per record.
    EXPECT_EQ(s.maxRow, 4 + ds.recordCount());
    EXPECT_EQ(s.maxColumn, int(f->grdArc->visibleColumns().size()));
}

TEST_F(GridToolsWindows, GoodsListExportsUnderTheCategoryName)
{
    RecordingShell shell;
    QWidget host;
    host.setObjectName(u"Host"_s);
    auto *w = new TfWare(&host); // owned by host
    host.resize(1000, 600);
    w->resize(1000, 600);
    host.show();
    w->LoadGoodsCatalogue(Value::null(), business(0), Value(false));
    QApplication::processEvents();
    // Each level loads when its node is selected.
    for (const QString &name : {u"Инструмент"_s, u"Электроинструмент"_s, u"Дрели"_s}) {
        // The names must be found in this order, because a child appears only after its parent has
        // been selected and loaded.
        QTreeWidgetItem *item = findItem(w->fCtgTree->TreeView1, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        w->fCtgTree->TreeView1->setCurrentItem(item);
    }
    const int rows = w->cdsGoods.recordCount();
    ASSERT_GT(rows, 0);
    EXPECT_TRUE(w->aGreedToExcel->isVisible());
    ASSERT_TRUE(w->aGreedToExcel->isEnabled());
    w->aGreedToExcel->trigger();
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->aGreedToExcel->isEnabled());
    ASSERT_EQ(shell.opened.size(), 1);
    const SheetData s = SheetData::read(shell.opened[0]);
    // The heading is the selected category's name. There is one title row, so data start on row 4
    // and the last row is 3 + rows.
    EXPECT_EQ(s.value(u"A1"_s), u"Дрели"_s);
    EXPECT_EQ(s.value(u"A3"_s), u"Наименование"_s);
    EXPECT_EQ(s.value(u"B3"_s), u"Код"_s);
    EXPECT_EQ(s.value(u"A4"_s), w->cdsGoods.rowAt(0)[u"Name"].toString());
    EXPECT_EQ(s.maxRow, 3 + rows);
}

} // namespace
