/*
 * Tests the operations archive window against a test server and its database: the filter text
 * built from the kind and visa menus, the day bounds, the grid's columns and status panels, the
 * visa and delete commands with their questions, loading the accounting report, the extra columns
 * of each business, the editors each command opens, and reconnecting after the server stops. The
 * Archive fixture signs in as admin before each test and deletes the archive window afterwards.
 * openArchive answers the business dialog through the scripted messages and widens the period to
 * 400 days. FakeEditor registers an editor for an operation kind for as long as the object lives.
 * Tests find rows in the loaded list with findOper, so they need demo operations of the wanted
 * kind and state, and some check the database through a second connection.
 */
#include "gridsequence.h"
#include "lcsupport.h"

#include "archive/frArcLc.h"
#include "archive/uArcLc.h"
#include "catalogue/frBsnSelector.h"
#include "catalogue/uBsnSelector.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/dateedit.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
#include "operations/frOperLCWare.h"
#include "operations/uFormApi_OperLC.h"
#include "operations/uWareOperLC.h"
#include "gridtools/uEhGridFilter.h"

#include "convert.h"
#include "db.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace vl;
using namespace vl::test;
using namespace Qt::StringLiterals;

namespace {

// Each case sets the five kind menu states (wh, fin, offset, empty, reserve) and a visa choice. An
// unchecked kind adds an OperVid<>n term in a fixed order. A visa choice other than All adds a
// CheckDate term that always lets kind 201 through.
TEST(ArchiveFilter, KindAndVisaMenusGiveTheListFilter)
{
    const auto all = ArcVisaFilter::All;
    struct Case {
        bool wh, fin, offset, empty, reserve;
        ArcVisaFilter visa;
        QString text;
    } cases[] = {
        {true, true, true, true, true, all, u"(1=1)"_s},
        {false, true, true, true, true, all, u"(1=1) AND (OperVid<>1)"_s},
        {true, false, false, true, true, all, u"(1=1) AND (OperVid<>2) AND (OperVid<>4)"_s},
        {true, true, true, false, true, all, u"(1=1) AND (OperVid<>0)"_s},
        {true, true, true, true, false, ArcVisaFilter::Visaed,
         u"(1=1) AND (OperVid<>201) AND (CheckDate IS NOT NULL OR OperVid=201)"_s},
        {true, true, true, true, true, ArcVisaFilter::NotVisaed, u"(1=1) AND (CheckDate IS NULL OR OperVid=201)"_s},
        {false, false, false, false, false, ArcVisaFilter::NotVisaed,
         u"(1=1) AND (OperVid<>1) AND (OperVid<>2) AND (OperVid<>4) AND (OperVid<>0) AND (OperVid<>201) "
         "AND (CheckDate IS NULL OR OperVid=201)"_s},
    };
    // The last case unchecks every kind and picks NotVisaed, so its text shows the whole order:
    // the kind terms for 1, 2, 4, 0 and 201 first, then the visa term.
    for (const Case &c : cases)
        EXPECT_EQ(ArcFilterText(c.wh, c.fin, c.offset, c.empty, c.reserve, c.visa), c.text);
}

TEST(ArchiveFilter, DayBoundsCoverTheWholeDay)
{
    const DateTime t = DateTime::fromParts(2026, 3, 15, 10, 20, 30, 400);
    // With false, DayBound drops the time to midnight. With true, it gives the last millisecond of
    // the same day, 23:59:59.999, so a period ending on 15 March still takes in every time on that
    // day.
    EXPECT_EQ(DayBound(t, false), DateTime::fromParts(2026, 3, 15));
    EXPECT_EQ(DayBound(t, true), DateTime::fromParts(2026, 3, 15, 23, 59, 59, 999));
}

// Editors of the kinds that arrive later, standing in for them while a test runs.
class FakeEditor {
public:
    // Registers a wrapper for the kind that records each call's operation id and flags, then hands
    // them to the given editor. In these tests an editor that returns true writes the id the list
    // should move to into its first argument.
    FakeEditor(int kind, std::function<bool(int &, const OperEditFlags &)> editor) : m_kind(kind)
    {
        // The lambda reaches calls through the captured this, so the records land in this object's
        // own list.
        SetOperEditor(kind, [this, editor](int &id, const OperEditFlags &flags) {
            calls.append({id, flags});
            return editor(id, flags);
        });
    }
    // Registering an empty function for the kind ends the registration together with the object,
    // so later tests never call into it.
    ~FakeEditor() { SetOperEditor(m_kind, {}); }

    // The incoming operation id and flags of each call, in call order.
    QList<std::pair<int, OperEditFlags>> calls;

private:
    int m_kind;
};

// Every test signs in as admin, who holds every right, so no command is hidden for lack of a
// right.
class Archive : public LCServer {
protected:
    void SetUp() override { signIn(u"admin"_s); }

    void TearDown() override
    {
        // TArcLc::instance() gives the single archive window. When the window has a parent, the
        // parent is deleted instead, which takes the window with it, so the next test starts with
        // no archive open.
        if (TArcLc *w = TArcLc::instance()) {
            QWidget *outer = w->parentWidget() ? w->parentWidget() : w;
            delete outer;
        }
    }

    // Opens the archive for a demo business through the business dialog, over the last 400 days.
    TfArcLc *openArchive(int businessIndex = 0)
    {
        // The wanted business is captured by value because the handler runs later, inside
        // ShowArchive.
        const Value wanted = business(businessIndex);
        // The handler is queued before ShowArchive so that the business dialog finds it. It moves
        // the dialog's list to the wanted business and presses OK.
        msgs.on<TBsnSelector>(u"BsnSelector"_s, [wanted](TBsnSelector &d) {
            EXPECT_TRUE(d.cdsBsn.locate(u"id_business"_s, wanted));
            click(d, "btnOK");
        });
        // ShowArchive writes the chosen business back into bsn, and the check below compares it
        // with the wanted one.
        Value bsn = Value::null();
        ShowArchive(bsn);
        EXPECT_EQ(bsn, wanted);
        TArcLc *w = TArcLc::instance();
        // A cancelled choice leaves no window, and callers assert on the null.
        if (!w)
            return nullptr;
        TfArcLc *f = w->fArcLc;
        // RefreshList then reads the list again with the new start date, which later checks
        // compare with @DateFrom.
        f->dtFrom->setDate(QDate::currentDate().addDays(-400));
        f->RefreshList();
        return f;
    }

    // Puts the cursor on the first row that matches and returns its operation; 0 when none does.
    static int findOper(TfArcLc *f, const std::function<bool(const RowView &)> &match)
    {
        // The scan follows the list's present sort and filter, so which matching row is found
        // first depends on both.
        ClientDataSet &ds = f->cdsLcList;
        for (int row = 0; row < ds.recordCount(); ++row) {
            const RowView r = ds.rowAt(row);
            if (match(r)) {
                const int id = int(r[u"id_LC_Oper"].toInt());
                // locate moves the data set's cursor to the operation, which makes it the row the
                // commands act on.
                EXPECT_TRUE(ds.locate(u"id_LC_Oper"_s, Value(id)));
                return id;
            }
        }
        // Callers treat 0 as no match and assert against it.
        return 0;
    }
    // An operation counts as open while it has no visa and has not been sent. In the tests, only
    // such rows allow the visa and delete commands.
    static bool open(const RowView &r) { return r.isNull(u"CheckDate") && !r[u"Sended"].toBool(); }
    static int kindOf(const RowView &r) { return int(r[u"OperVid"].toInt()); }

    // Counts the logged reads of dsLcList. Tests compare the count before and after a command to
    // see whether the list was read again.
    int listOpens() const { return link->count(u"open dsLcList"_s); }

    server::Db &direct()
    {
        // A second database connection is opened on first use and kept for the rest of the test.
        // It reads and changes rows without going through the client.
        if (!m_direct)
            m_direct = server::Db::open(db->url());
        return *m_direct;
    }

    std::unique_ptr<server::Db> m_direct;
};

} // namespace

// The archive asks for a business among those with right 7, opens once, maximised, and a second
// ShowArchive only brings it forward. A cancelled choice opens nothing and says nothing.
TEST_F(Archive, ShowArchiveChoosesABusinessAndKeepsOneWindow)
{
    // This first dialog is cancelled. Its handler also checks that two businesses are offered and
    // that the detach button is hidden.
    msgs.on<TBsnSelector>(u"BsnSelector"_s, [](TBsnSelector &d) {
        EXPECT_EQ(d.cdsBsn.recordCount(), 2);
        EXPECT_FALSE(d.btnDetach->isVisibleTo(&d));
        click(d, "btnCancel");
    });
    Value bsn = business(0);
    ShowArchive(bsn);
    EXPECT_EQ(TArcLc::instance(), nullptr);
    EXPECT_TRUE(msgs.shown.isEmpty());
    // lastParams gives the parameters of the last read of dsBsnByFunc, the list the dialog
    // offered.
    EXPECT_EQ(paramOf(link->lastParams(u"dsBsnByFunc"_s), u"@UID"_s), Value(7));

    TfArcLc *f = openArchive(1);
    ASSERT_NE(f, nullptr);
    TArcLc *w = TArcLc::instance();
    EXPECT_EQ(w->windowTitle(), u"Архив"_s);
    EXPECT_EQ(f->Business(), business(1));
    EXPECT_EQ(f->fBsnSelector->edBsn->text(), u"ООО «Меридиан»"_s);
    // The list read carries the business, the signed-in user and the period. DateFrom is the start
    // of the day 400 days back, and DateTo is today's last millisecond by DayBound.
    const NamedValues params = link->lastParams(u"dsLcList"_s);
    EXPECT_EQ(paramOf(params, u"@id_business"_s), business(1));
    EXPECT_EQ(paramOf(params, u"@id_user"_s), dm->id_User);
    EXPECT_EQ(paramOf(params, u"@DateFrom"_s), Value(DateTime::fromDate(QDate::currentDate().addDays(-400))));
    EXPECT_EQ(paramOf(params, u"@DateTo"_s), Value(DayBound(DateTime::fromDate(QDate::currentDate()), true)));
    EXPECT_GT(f->cdsLcList.recordCount(), 10);
    // Panel 0 shows the record count after its label.
    EXPECT_EQ(f->StatusPanels[0]->text(), u"Всего записей: "_s + QString::number(f->cdsLcList.recordCount()));

    Value again = Value::null();
    ShowArchive(again); // no dialog queued: a second question would fail the test
    // The existing window is kept; no second one is made.
    EXPECT_EQ(TArcLc::instance(), w);
    EXPECT_FALSE(msgs.pendingDialogs());

    // RefreshArchive keeps the filters and period and moves to the operation.
    const int id = findOper(f, [](const RowView &) { return true; });
    // The cursor is first moved off the operation, so the check below shows that RefreshArchive
    // moved it back.
    f->cdsLcList.last();
    RefreshArchive(id);
    EXPECT_EQ(f->CurrentOperId(), id);
}

// Titles of two levels, the computed "№№" and visa, kind icons with no text, bold unsent rows.
TEST_F(Archive, TheGridShowsTheOperations)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    DataGrid *g = f->grdArc;
    EXPECT_EQ(g->column(0).title(), u"Виза"_s);
    EXPECT_TRUE(g->column(0).verticalTitle());
    EXPECT_EQ(g->findColumnByField(u"SummSys")->titleLevels(), (QStringList{u"Зачтено"_s, u"Cумма"_s}));
    EXPECT_EQ(g->columnCount(), 25 + 30);

    // A sent row with a key in ID_Main shows "№№" as the operation id, a hyphen and the key. A row
    // without ID_Main shows the id alone.
    const int sent = findOper(f, [](const RowView &r) { return r[u"Sended"].toBool() && !r.isNull(u"ID_Main"); });
    ASSERT_NE(sent, 0);
    const int row = f->cdsLcList.currentRow();
    const int mainCol = g->findColumnByField(u"id_MainS")->index();
    EXPECT_EQ(g->cellText(row, mainCol), QString::number(sent) + u'-' + f->cdsLcList.value(u"ID_Main"_s).toString());
    EXPECT_EQ(f->cdsLcList.value(u"HasViza"_s), Value(true));
    // The kind column shows the kind only as an icon, so its cell text is empty.
    EXPECT_EQ(g->cellText(row, g->findColumnByField(u"OperVid")->index()), QString());
    const int plain = findOper(f, [](const RowView &r) { return r.isNull(u"ID_Main"); });
    ASSERT_NE(plain, 0);
    EXPECT_EQ(g->cellText(f->cdsLcList.currentRow(), mainCol), QString::number(plain));

    // Kinds 1 and 201 have icons. An unknown kind such as 77 gets a null icon, not an error.
    EXPECT_FALSE(ArcKindIcon(1).isNull());
    EXPECT_FALSE(ArcKindIcon(201).isNull());
    EXPECT_TRUE(ArcKindIcon(77).isNull());

    // Panel 1 shows the clicked column of the current row, the last column too.
    const QList<int> visible = g->visibleColumns();
    // Emitting the grid's signal stands in for a mouse click on the last visible column.
    emit g->cellClicked(f->cdsLcList.currentRow(), visible.last());
    EXPECT_EQ(f->StatusPanels[1]->text(), u"Значение: "_s + g->cellText(f->cdsLcList.currentRow(), visible.last()));

    // Panel 2 sums a rectangle of numbers; a selection of rows has no sum.
    const int sumCol = g->findColumnByField(u"SummOper")->index();
    // The rectangle is given in visual positions and covers rows 0 and 1 of SummOper, so the panel
    // should show those two values added together.
    g->selectRectangle({g->visualIndex(sumCol), 0, g->visualIndex(sumCol), 1});
    const double sum = f->cdsLcList.valueAt(0, f->cdsLcList.fieldIndex(u"SummOper")).toDouble()
                       + f->cdsLcList.valueAt(1, f->cdsLcList.fieldIndex(u"SummOper")).toDouble();
    // Written as the column writes its cells, digit groups and all.
    EXPECT_EQ(f->StatusPanels[2]->text(), u"Сумма: "_s + formatFloat(sum, u"#,##0.00"));
    // The format groups thousands with a no-break space and uses a comma as the decimal mark:
    // 6844.5 gives 6 844,50.
    EXPECT_EQ(formatFloat(6844.5, u"#,##0.00"), u"6\u00a0844,50"_s);
    g->clearSelection();
    // A whole-row selection is not a rectangle, so the sum panel empties.
    g->selectRow(0);
    EXPECT_EQ(f->StatusPanels[2]->text(), QString());

    // A title click sorts and keeps the operation.
    const int current = f->CurrentOperId();
    // A title click makes SummOper the first index field, and the current operation stays selected
    // after the rows reorder.
    emit g->titleClicked(g->findColumnByField(u"SummOper")->index());
    EXPECT_EQ(f->cdsLcList.indexDefs().value(0).fields, u"SummOper"_s);
    EXPECT_EQ(f->CurrentOperId(), current);
    // "№№" is made in the client; it sorts by the operation number it shows, with its marker.
    const int numbers = g->findColumnByField(u"id_MainS")->index();
    // After two clicks on "№№" the index is on id_LC_Oper in descending order, and the computed
    // field carries the sort marker that GetSortState reports.
    emit g->titleClicked(numbers);
    emit g->titleClicked(numbers);
    ASSERT_EQ(f->cdsLcList.indexDefs().size(), 1);
    EXPECT_EQ(f->cdsLcList.indexDefs().value(0).fields, u"id_LC_Oper"_s);
    EXPECT_TRUE(f->cdsLcList.indexDefs().value(0).descending());
    EXPECT_EQ(GetSortState(f->cdsLcList.findField(u"id_MainS")), 1);
    // In descending order the first row's id is at least the last row's.
    EXPECT_GE(f->cdsLcList.valueAt(0, f->cdsLcList.fieldIndex(u"id_LC_Oper")).toInt(),
              f->cdsLcList.valueAt(f->cdsLcList.recordCount() - 1, f->cdsLcList.fieldIndex(u"id_LC_Oper")).toInt());
    EXPECT_EQ(f->CurrentOperId(), current);

    // Ctrl+C copies the grid's selection text.
    QApplication::clipboard()->clear();
    // The copy command must put exactly the text of GridSelectionText on the clipboard.
    f->aCopyValues->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), GridSelectionText(g));
}

// Reserves pass either visa filter; unchecked kinds go; the filter buttons turn red while they
// hold something back.
TEST_F(Archive, KindAndVisaFiltersNarrowTheList)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    ClientDataSet &ds = f->cdsLcList;
    const int everything = ds.recordCount();
    // Under the visa filter this reserve without a visa must still be listed, because the visa
    // term lets kind 201 through.
    const int reserve = findOper(f, [](const RowView &r) { return kindOf(r) == 201 && r.isNull(u"CheckDate"); });
    ASSERT_NE(reserve, 0) << "the demo has a recent reserve without a visa";
    // The button text colour before any filter is set. It is compared at the end, once everything
    // is shown again.
    const QColor normal = f->btnViza->palette().color(QPalette::ButtonText);

    f->miViza->trigger();
    // The kind and visa filter is the column filter panel's fixed part of the list's filter.
    EXPECT_EQ(f->GridFilter->DefFilter(), u"(1=1) AND (CheckDate IS NOT NULL OR OperVid=201)"_s);
    // The data set's filter is DefFilter joined by AND to a leading 1=1.
    EXPECT_EQ(ds.filterText(), u"1=1 AND (1=1) AND (CheckDate IS NOT NULL OR OperVid=201)"_s);
    EXPECT_TRUE(ds.isFiltered());
    EXPECT_LT(ds.recordCount(), everything);
    EXPECT_TRUE(ds.locate(u"id_LC_Oper"_s, Value(reserve)));
    EXPECT_EQ(f->btnViza->palette().color(QPalette::ButtonText), QColor(Qt::red));
    // Every row left is either a reserve or carries a visa.
    for (int row = 0; row < ds.recordCount(); ++row)
        EXPECT_TRUE(kindOf(ds.rowAt(row)) == 201 || !ds.rowAt(row).isNull(u"CheckDate"));

    // Unchecking reserves adds OperVid<>201. That drops the reserve even though the visa term lets
    // reserves through, and it turns the kind button red.
    f->miRez->trigger();
    EXPECT_EQ(f->GridFilter->DefFilter(), u"(1=1) AND (OperVid<>201) AND (CheckDate IS NOT NULL OR OperVid=201)"_s);
    EXPECT_FALSE(ds.locate(u"id_LC_Oper"_s, Value(reserve)));
    EXPECT_EQ(f->btnOperType->palette().color(QPalette::ButtonText), QColor(Qt::red));

    // miRez checks reserves again, and miAll clears the visa choice. That leaves (1=1), the full
    // count and the normal colours.
    f->miRez->trigger();
    f->miAll->trigger();
    EXPECT_EQ(f->GridFilter->DefFilter(), u"(1=1)"_s);
    EXPECT_EQ(ds.recordCount(), everything);
    EXPECT_EQ(f->btnViza->palette().color(QPalette::ButtonText), normal);
    EXPECT_EQ(f->btnOperType->palette().color(QPalette::ButtonText), normal);

    // The filter stays over a refresh.
    f->miNonViza->trigger();
    const int unvisaed = ds.recordCount();
    // The refresh reads the list again, and the same filter still applies to the new rows.
    f->RefreshList();
    EXPECT_EQ(ds.recordCount(), unvisaed);
}

// Closing the window keeps the kind and visa choices; the next archive starts with them.
TEST_F(Archive, FilterMenusComeBackAfterReopening)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    // Finance and empty are unchecked and not-visaed is chosen. The frozen column count set next
    // survives the change of business.
    f->miFin->trigger();
    f->miEmpty->trigger();
    f->miNonViza->trigger();
    f->SetFrozenColCnt(3);
    f->ApplyBusiness(business(1));
    EXPECT_EQ(f->grdArc->frozenColumns(), 3);
    // Deleting the window stores each menu item's state as a bool under the pmOperFilter key.
    delete TArcLc::instance();
    EXPECT_EQ(TArcLc::instance(), nullptr);
    EXPECT_EQ(reg.store().readBool(u"\\SOFTWARE\\Dunmere\\Vorlenta\\ArcLc\\pmOperFilter"_s, u"miNonViza"_s), true);

    // The reopened window reads the stored states back: finance and empty stay off, NotVisaed is
    // chosen, and the filter text is rebuilt from them.
    f = openArchive(0);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->miWH->isChecked());
    EXPECT_FALSE(f->miFin->isChecked());
    EXPECT_TRUE(f->miOffer->isChecked());
    EXPECT_FALSE(f->miEmpty->isChecked());
    EXPECT_TRUE(f->miRez->isChecked());
    EXPECT_TRUE(f->miNonViza->isChecked());
    EXPECT_FALSE(f->miAll->isChecked());
    EXPECT_TRUE(f->miAllUser->isChecked());
    EXPECT_EQ(f->GridFilter->DefFilter(),
              u"(1=1) AND (OperVid<>2) AND (OperVid<>0) AND (CheckDate IS NULL OR OperVid=201)"_s);
    // The frozen column count comes back as well.
    EXPECT_EQ(f->grdArc->frozenColumns(), 3);
}

// Refresh stays on the operation while it is listed, else on the first row.
TEST_F(Archive, RefreshKeepsTheCurrentOperation)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    ClientDataSet &ds = f->cdsLcList;
    // Half the record count puts the cursor mid-list, so a fall back to the first row would show.
    ds.setRecNo(ds.recordCount() / 2);
    const int id = f->CurrentOperId();
    const DateTime date = ds.value(u"DateLocal"_s).toDateTime();
    f->RefreshList();
    EXPECT_EQ(f->CurrentOperId(), id);

    // A period that no longer holds it.
    f->dtFrom->setDate(date.date().addDays(1));
    f->RefreshList();
    EXPECT_FALSE(ds.locate(u"id_LC_Oper"_s, Value(id)));
    // recNo counts from 1, and 0 means the list is empty.
    EXPECT_EQ(ds.recNo(), ds.isEmpty() ? 0 : 1);
}

// The visa is put after a question and the list read again; taking it off changes the list alone.
// Either way every row of the operation (one per goods line) shows it. Sent operations take
// neither.
TEST_F(Archive, VisaOnAndOff)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    ClientDataSet &ds = f->cdsLcList;
    // Rows of the operation: how many, and how many carry a visa.
    const auto rowsOf = [&ds](qint64 id) {
        std::pair<int, int> n{0, 0};
        for (int row = 0; row < ds.recordCount(); ++row) {
            const RowView r = ds.rowAt(row);
            if (r[u"id_LC_Oper"].toInt() == id) {
                ++n.first;
                n.second += r.isNull(u"CheckDate") ? 0 : 1;
            }
        }
        return n;
    };
    // The operation has several rows, so the check covers the visa on every row, not just the
    // current one.
    const int id = findOper(f, [&rowsOf](const RowView &r) {
        return kindOf(r) == 1 && open(r) && rowsOf(r[u"id_LC_Oper"].toInt()).first > 1;
    });
    ASSERT_NE(id, 0) << "the demo has an open warehouse operation of several goods lines";
    const int rows = rowsOf(id).first;
    EXPECT_TRUE(f->aViza->isEnabled());
    EXPECT_TRUE(f->aDel->isEnabled());
    EXPECT_FALSE(f->aUnViza->isEnabled());

    // "No" changes nothing.
    msgs.answer(QMessageBox::No);
    f->aViza->trigger();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, u"Завизировать операцию?"_s);
    EXPECT_EQ(msgs.shown[0].caption, u"Подтвердите визирование"_s);
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Question);
    // No is the default button, so pressing Enter alone does not put a visa.
    EXPECT_EQ(msgs.shown[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(link->count(u"call LC_OP_OperSetCheckDate"_s), 0);

    // Yes calls LC_OP_OperSetCheckDate once. The list is then read again and the cursor returns to
    // the operation.
    msgs.answer(QMessageBox::Yes);
    f->aViza->trigger();
    EXPECT_EQ(link->count(u"call LC_OP_OperSetCheckDate"_s), 1);
    EXPECT_EQ(f->CurrentOperId(), id);
    EXPECT_FALSE(ds.value(u"CheckDate"_s).isNullOrEmpty());
    EXPECT_EQ(ds.value(u"HasViza"_s), Value(true));
    // Every row of the operation now carries the visa.
    EXPECT_EQ(rowsOf(id), std::pair(rows, rows));
    // A visaed operation can only have its visa taken off, so visa and delete turn off.
    EXPECT_FALSE(f->aViza->isEnabled());
    EXPECT_FALSE(f->aDel->isEnabled());
    EXPECT_TRUE(f->aUnViza->isEnabled());

    // Taking the visa off must not read the list again: the rows are changed in place.
    const int opens = listOpens();
    msgs.shown.clear();
    msgs.answer(QMessageBox::Yes);
    f->aUnViza->trigger();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, u"Снять визирование?"_s);
    EXPECT_EQ(msgs.shown[0].caption, u"Подтвердите снятие визирования"_s);
    EXPECT_EQ(msgs.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(msgs.shown[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(listOpens(), opens);
    EXPECT_EQ(f->CurrentOperId(), id);
    EXPECT_TRUE(ds.value(u"CheckDate"_s).isNullOrEmpty());
    EXPECT_EQ(ds.value(u"HasViza"_s), Value(false));
    EXPECT_EQ(rowsOf(id), std::pair(rows, 0));
    // The in-place change leaves no pending changes in the data set, and the database row's
    // check_date is null.
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_TRUE(f->aViza->isEnabled());
    EXPECT_TRUE(f->aDel->isEnabled());
    EXPECT_FALSE(f->aUnViza->isEnabled());
    EXPECT_TRUE(direct().scalar(u"SELECT check_date FROM lc_opers WHERE id = ?"_s, {Value(id)}).isNull());

    // Sent: no visa commands, no deletion, but a correction.
    const int sent = findOper(f, [](const RowView &r) { return kindOf(r) == 1 && r[u"Sended"].toBool(); });
    ASSERT_NE(sent, 0);
    EXPECT_FALSE(f->aViza->isEnabled());
    EXPECT_FALSE(f->aUnViza->isEnabled());
    EXPECT_FALSE(f->aDel->isEnabled());
    EXPECT_TRUE(f->aCorrOper->isEnabled());
    EXPECT_TRUE(f->aCopy->isEnabled());
    EXPECT_TRUE(f->aRezByOper->isEnabled());
    EXPECT_FALSE(f->aShip->isEnabled());
}

// A sent operation without a visa is neither visaed nor deleted; a visaed one is not deleted; the
// server refuses both whatever the client asks. An open one goes after the question.
TEST_F(Archive, DeleteAndItsRefusals)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    ClientDataSet &ds = f->cdsLcList;
    // Two different open warehouse operations: one to delete, and one to mark as sent directly in
    // the database.
    const int victim = findOper(f, [](const RowView &r) { return kindOf(r) == 1 && open(r); });
    ASSERT_NE(victim, 0);
    const int sentNoVisa = findOper(
        f, [victim](const RowView &r) { return kindOf(r) == 1 && open(r) && r[u"id_LC_Oper"].toInt() != victim; });
    ASSERT_NE(sentNoVisa, 0);
    // After the refresh the client sees the operation as sent and disables delete, so the test
    // forces the command through Run.
    direct().exec(u"UPDATE lc_opers SET sended = 1 WHERE id = ?"_s, {Value(sentNoVisa)});
    f->RefreshList();
    EXPECT_EQ(f->CurrentOperId(), sentNoVisa);
    EXPECT_FALSE(f->aDel->isEnabled());
    EXPECT_FALSE(f->aViza->isEnabled());
    EXPECT_TRUE(f->aCorrOper->isEnabled());
    msgs.answer(QMessageBox::Yes);
    // Run goes past the disabled action. The server must refuse, and the refusal comes back as an
    // Error carrying the server's text.
    try {
        f->Run(ArcCommand::Delete);
        ADD_FAILURE() << "the server deleted a sent operation";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(u"уже передана"_s)) << e.message().toStdString();
    }

    const int visaed = findOper(
        f, [](const RowView &r) { return kindOf(r) == 1 && !r.isNull(u"CheckDate") && !r[u"Sended"].toBool(); });
    ASSERT_NE(visaed, 0);
    EXPECT_FALSE(f->aDel->isEnabled());
    msgs.answer(QMessageBox::Yes);
    try {
        f->Run(ArcCommand::Delete);
        ADD_FAILURE() << "the server deleted a visaed operation";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(u"завизирована"_s)) << e.message().toStdString();
    }
    // The refused deletion leaves the visaed row in the list.
    EXPECT_TRUE(ds.locate(u"id_LC_Oper"_s, Value(visaed)));

    ASSERT_TRUE(ds.locate(u"id_LC_Oper"_s, Value(victim)));
    EXPECT_TRUE(f->aDel->isEnabled());
    msgs.shown.clear();
    msgs.answer(QMessageBox::No);
    f->aDel->trigger();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].text, u"Удалить операцию?"_s);
    EXPECT_EQ(msgs.shown[0].caption, u"Подтвердите удаление"_s);
    EXPECT_EQ(msgs.shown[0].defaultButton, QMessageBox::No);
    // By now LC_OP_DEL has been called twice, once for each refused deletion. The No answer adds
    // no call.
    EXPECT_EQ(link->count(u"call LC_OP_DEL"_s), 2);
    msgs.answer(QMessageBox::Yes);
    const int rows = ds.recordCount();
    // Yes deletes the operation: a third call, the row leaves the list and the database no longer
    // holds it.
    f->aDel->trigger();
    EXPECT_EQ(link->count(u"call LC_OP_DEL"_s), 3);
    EXPECT_FALSE(ds.locate(u"id_LC_Oper"_s, Value(victim)));
    EXPECT_LT(ds.recordCount(), rows);
    EXPECT_EQ(direct().scalar(u"SELECT COUNT(*) FROM lc_opers WHERE id = ?"_s, {Value(victim)}), Value(0));
}

// The accounting system's report: each row's key goes to its operation and "№№" shows it; a file
// without the fields is refused before anything is stored; a cancelled dialog still refreshes.
TEST_F(Archive, TheReportOfTheAccountingSystem)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    ClientDataSet &ds = f->cdsLcList;
    // Two operations without a key in ID_Main, so before the report "№№" shows only their ids.
    const int a = findOper(f, [](const RowView &r) { return r.isNull(u"ID_Main"); });
    const int b = findOper(f, [a](const RowView &r) { return r.isNull(u"ID_Main") && r[u"id_LC_Oper"].toInt() != a; });
    ASSERT_TRUE(a && b);

    QTemporaryDir files;
    ClientDataSet report;
    // The report is a dataset file that maps an accounting key in id_Oper to an operation in
    // id_LC_Oper. 9101 and 9102 are test keys.
    report.createDataSet({FieldDesc{u"id_Oper"_s, FieldType::Integer}, FieldDesc{u"id_LC_Oper"_s, FieldType::Integer}});
    for (const auto &[key, id] : {std::pair{9101, a}, std::pair{9102, b}}) {
        report.append();
        report.setValue(u"id_Oper", Value(key));
        report.setValue(u"id_LC_Oper", Value(id));
        report.post();
    }
    const QString good = files.filePath(u"report.adr"_s);
    report.saveToFile(good);

    // The queued path answers the open-file question that aLoadReport asks.
    msgs.answerFile(good);
    int opens = listOpens();
    f->aLoadReport->trigger();
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
    // After the keys are stored the list is read once more, and "№№" for a shows its id, a hyphen
    // and 9101.
    EXPECT_EQ(listOpens(), opens + 1);
    ASSERT_TRUE(ds.locate(u"id_LC_Oper"_s, Value(a)));
    EXPECT_EQ(ds.value(u"id_MainS"_s), Value(QString::number(a) + u"-9101"_s));
    ASSERT_TRUE(ds.locate(u"id_LC_Oper"_s, Value(b)));
    EXPECT_EQ(f->grdArc->cellText(ds.currentRow(), f->grdArc->findColumnByField(u"id_MainS")->index()),
              QString::number(b) + u"-9102"_s);

    // Without "id_Oper": a clear error, nothing stored, no refresh.
    ClientDataSet partial;
    // This file has id_LC_Oper but no id_Oper, and the error message names the missing field in
    // quotes.
    partial.createDataSet({FieldDesc{u"id_LC_Oper"_s, FieldType::Integer}, FieldDesc{u"Key"_s, FieldType::Integer}});
    partial.append();
    partial.setValue(u"id_LC_Oper", Value(a));
    partial.setValue(u"Key", Value(1));
    partial.post();
    const QString bad = files.filePath(u"partial.adr"_s);
    partial.saveToFile(bad);
    msgs.answerFile(bad);
    opens = listOpens();
    const int calls = link->count(u"call ExpSetID"_s);
    f->aLoadReport->trigger();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.contains(u"\"id_Oper\""_s)) << msgs.shown[0].text.toStdString();
    // No further ExpSetID call shows that nothing was stored before the file was refused.
    EXPECT_EQ(link->count(u"call ExpSetID"_s), calls);
    EXPECT_EQ(listOpens(), opens);

    // Not a dataset file at all.
    const QString junk = files.filePath(u"junk.adr"_s);
    // Plain text in place of a dataset file also gives exactly one message and no refresh.
    writeFile(junk, "id_LC_Oper;id_Oper\n1;2\n");
    msgs.shown.clear();
    msgs.answerFile(junk);
    f->aLoadReport->trigger();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(listOpens(), opens);

    // Cancelled.
    msgs.shown.clear();
    // With no file queued the file question returns no path. No message follows, but the list is
    // still read once.
    f->aLoadReport->trigger();
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_EQ(listOpens(), opens + 1);
}

// The extra values are titled and shown by the business's dictionary; another business's
// dictionary names its own and hides what it does not show.
TEST_F(Archive, ExtraValueColumnsFollowTheBusiness)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    DataGrid *g = f->grdArc;
    // Finds the grid column bound to the named field.
    const auto col = [g](const char16_t *field) { return g->findColumnByField(QStringView(field)); };
    EXPECT_TRUE(col(u"Str1")->isVisible());
    // A title has two levels split by "|": the group, then the name the business's dictionary
    // gives the value. Values the dictionary does not use are hidden.
    EXPECT_EQ(col(u"Str1")->title(), u"Бюджет|Статья бюджета"_s);
    EXPECT_TRUE(col(u"Str3")->isVisible());
    EXPECT_EQ(col(u"Str3")->title(), u"Бюджет|Проект"_s);
    EXPECT_TRUE(col(u"Dig1")->isVisible());
    EXPECT_EQ(col(u"Dig1")->title(), u"Бюджет|Сумма по смете"_s);
    EXPECT_FALSE(col(u"Dig2")->isVisible());
    EXPECT_FALSE(col(u"Str2")->isVisible());

    // Another business through the frame's own selector: the list waits for "Обновить".
    msgs.on<TBsnSelector>(u"BsnSelector"_s, [this](TBsnSelector &d) {
        EXPECT_TRUE(d.cdsBsn.locate(u"id_business"_s, business(1)));
        click(d, "btnOK");
    });
    // Changing the business through the frame's selector does not read the list, which stays
    // inactive until aRefresh. The columns follow the new dictionary at once.
    f->fBsnSelector->btnSelect->click();
    EXPECT_EQ(f->Business(), business(1));
    EXPECT_FALSE(f->cdsLcList.isActive());
    EXPECT_EQ(col(u"Dig1")->title(), u"Бюджет|Норма расхода"_s);
    EXPECT_TRUE(col(u"Str2")->isVisible());
    EXPECT_EQ(col(u"Str2")->title(), u"Бюджет|Подразделение"_s);
    EXPECT_FALSE(col(u"Str3")->isVisible());
    EXPECT_FALSE(col(u"Str1")->isVisible());
    // A value the new dictionary does not use is hidden and falls back to its plain title.
    EXPECT_EQ(col(u"Str1")->title(), u"Бюджет|Строка 1"_s);

    f->aRefresh->trigger();
    ASSERT_TRUE(f->cdsLcList.isActive());
    EXPECT_GT(f->cdsLcList.recordCount(), 0);
    EXPECT_EQ(f->cdsLcList.value(u"id_business"_s), business(1));
}

// Create commands appear where the user may use them; the editor gets the mode of the command
// and the list moves to the operation it saved.
TEST_F(Archive, CommandsOpenTheEditorsInTheirModes)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    // Admin holds every right, so every create and correction command is visible.
    for (QAction *a : {f->aNewWH, f->aNewFin, f->aNewOffset, f->aNewEmpty, f->miCorrWH, f->miCorrFin, f->miCorrOffset})
        EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
    EXPECT_TRUE(f->aExcel->isEnabled());
    // For this user aSettings is off, while export and report loading are on.
    EXPECT_FALSE(f->aSettings->isEnabled());
    EXPECT_TRUE(f->aLoadReport->isEnabled());
    delete TArcLc::instance();

    // A warehouse operation id that the fake finance editor reports as saved. The window is closed
    // again so that the next one opens with the fake editors registered.
    const int target = findOper(openArchive(0), [](const RowView &r) { return kindOf(r) == 1; });
    delete TArcLc::instance();
    // The kind 2 editor reports that it saved target. The kind 4 editor reports a cancel.
    FakeEditor fin(2, [target](int &id, const OperEditFlags &) {
        id = target;
        return true;
    });
    FakeEditor offset(4, [](int &, const OperEditFlags &) { return false; });
    f = openArchive(0);
    ASSERT_NE(f, nullptr);
    // The grid's context menu in its fixed order, with each separator written as "-".
    const QList<QAction *> menu = f->pmGrid->actions();
    QStringList texts;
    for (QAction *a : menu)
        texts << (a->isSeparator() ? u"-"_s : a->text());
    EXPECT_EQ(texts, (QStringList{u"Создать складскую операцию"_s, u"Создать финансовую операцию"_s,
                                  u"Создать взаимозачетную операцию"_s, u"Создать пустую операцию"_s,
                                  u"Создать резерв"_s, u"-"_s, u"Резервировать по операции"_s, u"Отгрузить"_s, u"-"_s,
                                  u"Создать корректирующую операцию"_s, u"-"_s, u"Визировать"_s, u"Снять визу"_s,
                                  u"-"_s, u"Копировать операцию"_s, u"-"_s, u"Удалить"_s, u"Редактировать"_s}));

    f->cdsLcList.first();
    const int opens = listOpens();
    // A new operation is passed id -1 with no correction, copy or read-only flag. After the save
    // the list is read again and the cursor goes to the id the editor returned.
    f->aNewFin->trigger();
    ASSERT_EQ(fin.calls.size(), 1);
    EXPECT_EQ(fin.calls[0].first, -1);
    EXPECT_FALSE(fin.calls[0].second.correction || fin.calls[0].second.copy || fin.calls[0].second.readOnly);
    EXPECT_EQ(listOpens(), opens + 1);
    EXPECT_EQ(f->CurrentOperId(), target);

    // A correction also starts from -1, but with the correction flag set.
    f->miCorrFin->trigger();
    ASSERT_EQ(fin.calls.size(), 2);
    EXPECT_EQ(fin.calls[1].first, -1);
    EXPECT_TRUE(fin.calls[1].second.correction);
    EXPECT_FALSE(fin.calls[1].second.copy);

    // A cancelled editor leaves the list alone.
    f->aNewOffset->trigger();
    EXPECT_EQ(offset.calls.size(), 1);
    // opens + 2 counts the finance creation and the correction only. The cancelled offset editor
    // adds no read.
    EXPECT_EQ(listOpens(), opens + 2);
    EXPECT_TRUE(msgs.shown.isEmpty()) << msgs.texts().join(u'|').toStdString();
}

// Rows open the warehouse editor in the mode of the command: a visaed row read-only, a copy and a
// correction as new operations; a shipment saved with OK joins the list beside its reserve.
TEST_F(Archive, WarehouseRowsOpenTheEditorInTheirModes)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    ClientDataSet &ds = f->cdsLcList;
    // Queues a handler for the next warehouse editor. It checks the title and whether OK is
    // visible, then runs the extra steps if given, else cancels.
    const auto expectDialog = [this](const QString &title, bool okShown, std::function<void(TWareOperLC &)> more = {}) {
        msgs.on<TWareOperLC>(u"TWareOperLC"_s, [title, okShown, more](TWareOperLC &d) {
            EXPECT_EQ(d.windowTitle(), title);
            EXPECT_EQ(d.btnOk->isVisibleTo(&d), okShown);
            if (more)
                more(d);
            else
                click(d, "btnCancel");
        });
    };

    // A visaed row with is_Mirr false opens read-only: OK is hidden and the id is in the title.
    const int visaed = findOper(
        f, [](const RowView &r) { return kindOf(r) == 1 && !r.isNull(u"CheckDate") && !r[u"is_Mirr"].toBool(); });
    ASSERT_NE(visaed, 0);
    int opens = listOpens();
    expectDialog(u"Складская операция №%1, только чтение"_s.arg(visaed), false);
    f->aEdit->trigger();
    EXPECT_FALSE(msgs.pendingDialogs());

    // A copy of a visaed operation is new and editable; cancelling it asks about saving.
    expectDialog(u"Создание складской операции"_s, true);
    // Cancelling the copy asks whether to save. No discards it, and the list is not read again.
    msgs.answer(QMessageBox::No);
    f->aCopy->trigger();
    EXPECT_FALSE(msgs.pendingDialogs());
    EXPECT_TRUE(msgs.texts().contains(u"Сохранить операцию?"_s)) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(listOpens(), opens);

    const int sent = findOper(f, [](const RowView &r) { return kindOf(r) == 1 && r[u"Sended"].toBool(); });
    ASSERT_NE(sent, 0);
    // A correction of a sent operation opens as a new operation with Correct set. Rejecting closes
    // it without saving.
    expectDialog(u"Создание складской операции"_s, true, [](TWareOperLC &d) {
        EXPECT_EQ(d.fOper->cdsOper.value(u"Correct"_s).toBool(), true);
        d.done(QDialog::Rejected);
    });
    f->aCorrOper->trigger();
    EXPECT_FALSE(msgs.pendingDialogs());

    const int reserve = findOper(f, [](const RowView &r) { return kindOf(r) == 201 && r.isNull(u"CheckDate"); });
    ASSERT_NE(reserve, 0);
    // An unvisaed reserve opens its own editor with the reserve id in the title and OK shown.
    expectDialog(u"Резервирование%1"_s.arg(reserve), true);
    f->aEdit->trigger();
    EXPECT_FALSE(msgs.pendingDialogs());

    // Shipping the reserve: OK saves a warehouse operation, the list moves to it.
    ASSERT_TRUE(ds.locate(u"id_LC_Oper"_s, Value(reserve)));
    EXPECT_TRUE(f->aShip->isEnabled());
    msgs.shown.clear();
    // Shipping opens a new warehouse operation, and OK saves it. The list moves to the new kind 1
    // row, its oper_ext_id points to the reserve, and the reserve stays listed.
    expectDialog(u"Создание складской операции"_s, true, [](TWareOperLC &d) { click(d, "btnOk"); });
    f->aShip->trigger();
    EXPECT_FALSE(msgs.pendingDialogs());
    const int shipment = f->CurrentOperId();
    EXPECT_NE(shipment, reserve) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(ds.value(u"OperVid"_s), Value(1));
    EXPECT_EQ(direct().scalar(u"SELECT oper_ext_id FROM lc_opers WHERE id = ?"_s, {Value(shipment)}), Value(reserve));
    EXPECT_TRUE(ds.locate(u"id_LC_Oper"_s, Value(reserve)));
}

namespace {

// The status bar's sum as the rows and the selection shown make it: the current cell without a
// selection, the numbers of a rectangle, nothing for other selections.
QString expectedSumText(DataGrid *g)
{
    // Recomputes the panel text from the grid alone, so the random test can compare it with what
    // the frame shows.
    ClientDataSet *ds = g->dataSet();
    // An inactive list, as after a change of business, shows no sum.
    if (!ds->isActive())
        return QString();
    double sum = 0;
    // Logical index of the first numeric column met. That column's format writes the sum.
    int numeric = -1;
    const auto add = [&](int row, int logical) {
        const Field *f = g->column(logical).field();
        // A column with no field, or with a non-numeric field, adds nothing.
        if (!f || !f->isNumeric())
            return;
        if (numeric < 0)
            numeric = logical;
        sum += ds->valueAt(row, f->index()).toDouble();
    };
    bool any = false;
    Value single;
    if (g->selectionType() == DataGrid::SelectionType::None) {
        const int col = g->currentColumn();
        // No current row, no current column or a hidden current column gives no sum.
        if (ds->currentRow() < 0 || col < 0 || !g->column(col).isVisible())
            return QString();
        add(ds->currentRow(), col);
        // A single numeric cell keeps its own value, so the text is the field's own formatting of
        // it. An empty cell gives no sum.
        if (numeric >= 0)
            single = ds->valueAt(ds->currentRow(), g->column(col).field()->index());
        any = !single.isNullOrEmpty();
    } else if (g->selectionType() == DataGrid::SelectionType::Rectangle) {
        const DataGrid::CellRect r = g->selectionRect();
        // The rectangle spans visual positions. Each position is mapped to its logical column, and
        // hidden columns are skipped.
        for (int v = r.left; v <= r.right; ++v) {
            const int l = g->logicalIndex(v);
            if (l < 0 || !g->column(l).isVisible())
                continue;
            for (int row = r.top; row <= r.bottom; ++row)
                add(row, l);
        }
        // A rectangle counts once it holds a numeric column, even when its values add up to zero.
        any = numeric >= 0;
    }
    if (!any)
        return QString();
    // With a display format such as #,##0.00 the sum is written by formatFloat; otherwise the
    // field formats the single value or the sum.
    const DataGridColumn &col = g->column(numeric);
    if (!col.displayFormat().isEmpty())
        return u"Сумма: "_s + formatFloat(sum, col.displayFormat());
    return u"Сумма: "_s + col.field()->formatValue(single.isNullOrEmpty() ? Value(sum) : single);
}

} // namespace

// Random filter menu choices, refreshes, title clicks, deletions, cursor moves and selections on
// the archive: the list, the grid and the status bar stay in step after every one.
TEST_F(Archive, RandomStepsKeepTheListInStep)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    // The grid is shown in a real 1000 by 600 window, so visual columns, selections and cursor
    // moves act as they do on screen.
    QWidget *top = f->window();
    top->resize(1000, 600);
    top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    DataGrid *g = f->grdArc;
    ClientDataSet &ds = f->cdsLcList;

    GridSequence s;
    s.grid = g;
    // Rows are matched across steps by id_LC_Oper, and the sequence never edits cells.
    s.keyField = u"id_LC_Oper"_s;
    s.editRows = false;
    const QList<QAction *> kinds{f->miWH, f->miFin, f->miOffer, f->miEmpty, f->miRez};
    const QList<QAction *> visas{f->miViza, f->miNonViza, f->miAll};
    s.steps.push_back(
        {u"kind menu"_s, [&](GridRng &rng) { kinds.at(std::uniform_int_distribution<int>(0, 4)(rng))->trigger(); }, 4});
    s.steps.push_back(
        {u"visa menu"_s, [&](GridRng &rng) { visas.at(std::uniform_int_distribution<int>(0, 2)(rng))->trigger(); }, 2});
    s.steps.push_back({u"refresh"_s, [&](GridRng &) { f->aRefresh->trigger(); }});
    s.steps.push_back({u"title click"_s, [&](GridRng &rng) {
                           const QList<int> visible = g->visibleColumns();
                           emit g->titleClicked(
                               visible.at(std::uniform_int_distribution<int>(0, int(visible.size()) - 1)(rng)));
                       }});
    // Deletes only where the command is enabled, with a Yes queued for its question.
    s.steps.push_back({u"delete"_s, [&](GridRng &) {
                           if (!f->aDel->isEnabled())
                               return;
                           msgs.answer(QMessageBox::Yes);
                           f->aDel->trigger();
                           // The question, and the server's refusal of an operation others refer to.
                           msgs.shown.clear();
                       }});
    // Runs after every step. It returns the first mismatch it finds as the fault text, or an empty
    // string when everything agrees.
    s.check = [&]() -> QString {
        if (!msgs.shown.isEmpty())
            return u"a message: "_s + msgs.shown.last().text;
        const QString count = u"Всего записей: "_s + QString::number(ds.isActive() ? ds.recordCount() : 0);
        if (f->StatusPanels[0]->text() != count)
            return f->StatusPanels[0]->text() + u" beside "_s + count;
        // The sum panel must equal expectedSumText, the sum recomputed from the grid's cells and
        // selection.
        if (f->StatusPanels[2]->text() != expectedSumText(g))
            return u"the sum panel \""_s + f->StatusPanels[2]->text() + u"\", the cells make \""_s + expectedSumText(g)
                   + u'"';
        // The buttons are checked by their bold font: the kind button is bold while any kind is
        // unchecked, and the visa button is bold unless All is chosen.
        const bool kindsHeld = std::any_of(kinds.begin(), kinds.end(), [](QAction *a) { return !a->isChecked(); });
        if (f->btnOperType->font().bold() != kindsHeld || f->btnViza->font().bold() != !f->miAll->isChecked())
            return u"a filter button is marked wrongly"_s;
        // After any step the list's filter must still end with the kind and visa text and stay
        // switched on.
        if (!ds.filterText().endsWith(f->GridFilter->DefFilter()) || !ds.isFiltered())
            return u"the list's filter is "_s + ds.filterText();
        // The delete action's enabled state must agree with the frame's rules for the current row.
        if (f->aDel->isEnabled() != f->rules().enabled(ArcCommand::Delete, f->CurrentRow()))
            return u"the delete command does not follow the row"_s;
        return QString();
    };
    // Two seeds of 1000 steps each. Between runs every kind is checked again and All is triggered,
    // so the second run starts unfiltered.
    for (quint32 seed : {11u, 12u}) {
        const QString fault = runGridSequence(s, seed, 1000);
        EXPECT_TRUE(fault.isEmpty()) << qPrintable(fault);
        for (QAction *a : kinds)
            a->setChecked(true);
        f->miAll->trigger();
    }
}

// The server stops under an open archive: the failed refresh keeps the rows and offers to connect
// again instead of an error, and a rights check is not taken for a refusal. With the server back,
// connecting again asks only the password and the window works on.
TEST_F(Archive, AServerThatGoesAwayIsConnectedAgain)
{
    TfArcLc *f = openArchive(0);
    ASSERT_NE(f, nullptr);
    const int rows = f->cdsLcList.recordCount();
    ASSERT_GT(rows, 0);
    // The port is kept so the server can start again at the same address.
    const quint16 port = server->port();
    const QString lost = u"Соединение с сервером потеряно."_s;

    server->stop();
    msgs.shown.clear();
    msgs.answer(QMessageBox::No);
    // The refresh fails but keeps the rows. It shows one message that starts with the
    // lost-connection text, and No declines to reconnect.
    runGuarded([f] { f->RefreshList(); });
    EXPECT_EQ(f->cdsLcList.recordCount(), rows);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].text.startsWith(lost)) << msgs.shown[0].text.toStdString();
    EXPECT_TRUE(dm->connectionLost());
    // While the connection is lost a rights check throws Error instead of answering false, so it
    // cannot be taken for a refusal.
    EXPECT_THROW(dm->HasRight(RightArchive), Error);

    // A later command while the server is still away says the same.
    msgs.answer(QMessageBox::No);
    runGuarded([f] { f->RefreshList(); });
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_TRUE(msgs.shown[1].text.startsWith(lost));

    TestServer::Options sameAddress;
    // --listen with the old port puts the server back at the address the client knows.
    sameAddress.extraArgs = QStringList{u"--listen"_s, u"127.0.0.1:"_s + QString::number(port)};
    server->start({{u"VorlentaBase"_s, db->url()}}, sameAddress);
    ASSERT_EQ(server->port(), port);
    msgs.shown.clear();
    // Yes accepts reconnecting. The login form shows the user fixed to admin, so only the password
    // is filled in.
    msgs.answer(QMessageBox::Yes);
    msgs.onDialog(u"LogInForm"_s, [](QDialog &d) {
        auto *user = d.findChild<QLineEdit *>(u"edUserID"_s);
        EXPECT_EQ(user->text(), u"admin"_s);
        EXPECT_TRUE(user->isReadOnly());
        setText(d, "edPassword", u"admin"_s);
        click(d, "Button1");
    });
    runGuarded([f] { f->RefreshList(); });
    // The single message is the reconnect question. After it the connection is back, rights are
    // answered again and the businesses are read.
    ASSERT_EQ(msgs.shown.size(), 1) << msgs.texts().join(u'|').toStdString();
    EXPECT_FALSE(msgs.pendingDialogs());
    EXPECT_FALSE(dm->connectionLost());
    EXPECT_TRUE(dm->HasRight(RightArchive));
    EXPECT_FALSE(dm->Businesses.isEmpty());

    // Another refresh works without any message and lists the same number of rows as before the
    // server stopped.
    runGuarded([f] { f->RefreshList(); });
    EXPECT_EQ(msgs.shown.size(), 1) << msgs.texts().join(u'|').toStdString();
    EXPECT_EQ(f->cdsLcList.recordCount(), rows);
}
