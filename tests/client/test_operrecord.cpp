/*
 * Tests saving a warehouse operation and its lines through SaveLCOper, and the argument list
 * LCOperSaveArgs builds for it, against the operations server fixture. AddRecorder wraps the data
 * module's connection and logs each called method and each apply. It also keeps what
 * LC_OP_OperAdd_v2 returned and can make CommitTrans throw, so a test sees the transaction's calls
 * and can look up an operation that was added and then rolled back. The OperRecord helpers build a
 * new header record, open and fill the lines dataset, and read the stored lines back as quantities
 * per goods.
 */
#include "operations_fixture.h"

#include "operations/uLCOperEng.h"

using namespace vl;
using namespace vl::test;

namespace {

// The data module's connection, remembering what LC_OP_OperAdd_v2 answered.
class AddRecorder : public Connection {
public:
    // Holds the inner connection by reference, so it must outlive the recorder; the tests build
    // one on the stack over dm->rsCA().
    explicit AddRecorder(Connection &inner) : m_inner(inner) {}
    Value call(const QString &method, QList<Value> &args) override
    {
        // Logged before the failCommit check, so a commit that throws still appears in calls,
        // followed by whatever the caller sends next.
        calls.append(method);
        // Throws before the inner connection is reached, so the server never commits and the open
        // transaction is left for the caller to roll back.
        if (method == u"CommitTrans" && failCommit)
            throw Error(QStringLiteral("Соединение с сервером потеряно"));
        Value r = m_inner.call(method, args);
        // Keeps the new operation's id even when the transaction is later rolled back, so a test
        // can check that this id no longer opens a record.
        if (method == u"LC_OP_OperAdd_v2")
            added = r;
        return r;
    }
    // Forwarded without logging, so calls lists only call methods and applies.
    void open(const QString &p, const NamedValues &params, PacketSink &sink) override { m_inner.open(p, params, sink); }
    ApplyResult apply(const QString &p, const NamedValues &params, const QList<Change> &c, int maxErrors) override
    {
        // Logged as "apply " plus the provider name; the refused-line test's exact list of calls
        // shows no such entry.
        calls.append(QStringLiteral("apply ") + p);
        return m_inner.apply(p, params, c, maxErrors);
    }
    QStringList calls;
    Value added;
    bool failCommit = false;

private:
    Connection &m_inner;
};

class OperRecord : public OperationsServer {
protected:
    // A new incoming warehouse operation of the first business from a representative.
    void newWareOper(ClientDataSet &oper, const Value &bsn)
    {
        // NewRecordId opens an empty header set to fill; a failed ASSERT_TRUE here returns only
        // from this helper, and the calling test goes on.
        OpenLCOper(oper, NewRecordId, false);
        ASSERT_TRUE(oper.isEmpty());
        oper.edit();
        oper.setValue(u"OperVid", OperWare);
        oper.setValue(u"id_business", bsn);
        oper.setValue(u"Correct", false);
        oper.setValue(u"OperTypeIn", true);
        // The currency is the Id_Currency field of the dsCur2 lookup, with this business passed as
        // @id_Bsn.
        oper.setValue(u"Id_CurrencyOper", lookupValue(QStringLiteral("dsCur2"),
                                                      {{QStringLiteral("@FastAccess"), Value::null()},
                                                       {QStringLiteral("@AvForPay"), true},
                                                       {QStringLiteral("@id_Bsn"), bsn}},
                                                      QStringLiteral("Id_Currency")));
        oper.setValue(u"id_Warehouse", warehouse(bsn));
        oper.setValue(u"id_Repr", representative(bsn));
        // Sent as a[21], which the argument test expects to still be 0 even though an ext row with
        // slot 0 is given.
        oper.setValue(u"Koeff", 0);
        oper.setValue(u"PriceOper", 999.0); // a warehouse operation sends no header sum
        // Blanks only: stored and sent as Null, while Contract on the next line keeps its spaces.
        oper.setValue(u"OpComment", QStringLiteral("   "));
        oper.setValue(u"Contract", QStringLiteral(" a "));
        oper.post();
    }

    void openLines(ClientDataSet &lines, const Value &id)
    {
        // With NewRecordId the provider returns no lines, which gives an empty set to append to;
        // with a saved id it loads that operation's lines for editing.
        openProvider(lines, QStringLiteral("dsLcWare"), {{QStringLiteral("@id_LC_Oper"), id}});
    }

    void addLine(ClientDataSet &lines, const Value &goodsId, double amount, double price)
    {
        // The measure as the editor takes it: the goods' base measure from the server.
        QList<Value> args{goodsId, Value::null(), Value::null()};
        // The call fills its argument list in place: args[1] comes back as the measure id used
        // below, and the return value 1 is asserted before it is read.
        ASSERT_EQ(dm->rsCA().call(QStringLiteral("PL_WareMeasureGet"), args), Value(1));
        // Each appended and posted line counts as one pending change until a save applies it,
        // which the tests read through changeCount.
        lines.append();
        lines.setValue(u"id_Goods", goodsId);
        lines.setValue(u"id_Measure", args[1]);
        lines.setValue(u"AmountOper", amount);
        lines.setValue(u"PriceOper", price);
        lines.post();
    }

    // Goods id -> quantity of the stored lines of an operation.
    QMap<qint64, double> storedLines(int id)
    {
        ClientDataSet lines;
        openLines(lines, id);
        QMap<qint64, double> m;
        for (lines.first(); !lines.eof(); lines.next()) {
            EXPECT_EQ(lines.value(u"id_LC_Oper"), Value(id));
            // Summed per goods, so two lines of one goods with 2 and 3 would give a single entry
            // of 5.
            m[lines.value(u"id_Goods").toInt()] += lines.value(u"AmountOper").toDouble();
        }
        return m;
    }
};

} // namespace

// A new operation with three lines saves under a new number; the same datasets then save again as
// an edit of that number.
TEST_F(OperRecord, NewWarehouseOperationWithThreeLinesThenAnEditOfItsLines)
{
    const Value bsn = business(0);
    ClientDataSet oper, lines;
    newWareOper(oper, bsn);
    openLines(lines, NewRecordId);
    const Value g0 = goods(bsn, 0), g1 = goods(bsn, 1), g2 = goods(bsn, 2);
    addLine(lines, g0, 2, 10);
    addLine(lines, g1, 0, 7.5); // no quantity: the price is the line's sum
    addLine(lines, g2, 3, 1.5);

    // Passed by reference: SaveLCOper replaces NewRecordId with the new operation's number.
    int id = NewRecordId;
    try {
        SaveLCOper(id, oper, &lines, nullptr);
    } catch (const Error &e) {
        // Before failing, each row the server refused is reported with its message, so a refused
        // line names itself.
        for (const auto &row : lines.lastApplyErrors())
            ADD_FAILURE() << row.message.toStdString();
        FAIL() << e.message().toStdString();
    }
    ASSERT_GT(id, 0);
    // Saved lines leave no pending changes, and each has been given the new operation's id.
    EXPECT_EQ(lines.changeCount(), 0);
    for (int r = 0; r < lines.recordCount(); ++r)
        EXPECT_EQ(lines.valueAt(r, lines.fieldIndex(QStringLiteral("id_LC_Oper"))), Value(id));

    ClientDataSet back;
    OpenLCOper(back, id, false);
    ASSERT_EQ(back.recordCount(), 1);
    EXPECT_EQ(back.value(u"OperVid"), Value(1));
    EXPECT_EQ(back.value(u"id_Warehouse"), oper.value(u"id_Warehouse"));
    EXPECT_TRUE(back.value(u"OpComment").isNull());                   // blanks only: Null
    EXPECT_EQ(back.value(u"Contract"), Value(QStringLiteral(" a "))); // untrimmed
    EXPECT_TRUE(back.value(u"PriceOper").isNull());
    // Worked sum: 2 × 10 = 20, the zero-quantity line counts its price 7.5, and 3 × 1.5 = 4.5, for
    // a total of 32; the 999 set as PriceOper plays no part.
    EXPECT_DOUBLE_EQ(back.value(u"SummOper").toDouble(), 20 + 7.5 + 4.5);
    EXPECT_EQ(back.value(u"id_UserCreator"), dm->id_User);
    // The zero-quantity line is stored with quantity 0, not skipped.
    EXPECT_EQ(storedLines(id), (QMap<qint64, double>{{g0.toInt(), 2}, {g1.toInt(), 0}, {g2.toInt(), 3}}));

    // The second save of the same editor edits: one line changed, one removed, one added.
    openLines(lines, id);
    ASSERT_TRUE(lines.locate(QStringLiteral("id_Goods"), g0));
    lines.edit();
    lines.setValue(u"AmountOper", 5.0);
    lines.post();
    ASSERT_TRUE(lines.locate(QStringLiteral("id_Goods"), g1));
    lines.deleteRecord();
    const Value g3 = goods(bsn, 3);
    addLine(lines, g3, 1, 100);
    oper.edit();
    oper.setValue(u"OpComment", QStringLiteral("изменена"));
    oper.post();
    const int before = id;
    // A positive id makes the save an edit: the number stays, and the stored lines follow the
    // edited set.
    ASSERT_TRUE(SaveLCOper(id, oper, &lines, nullptr));
    EXPECT_EQ(id, before);
    OpenLCOper(back, id, false);
    EXPECT_EQ(back.value(u"OpComment"), Value(QStringLiteral("изменена")));
    // 5 × 10 = 50, plus the untouched 3 × 1.5 = 4.5, plus the new 1 × 100 = 100, for 154.5; the
    // deleted line's 7.5 no longer counts.
    EXPECT_DOUBLE_EQ(back.value(u"SummOper").toDouble(), 50 + 4.5 + 100);
    EXPECT_EQ(storedLines(id), (QMap<qint64, double>{{g0.toInt(), 5}, {g2.toInt(), 3}, {g3.toInt(), 1}}));
}

// A refused line rolls back the header added in the same transaction and leaves the id and the
// pending lines as they were; once corrected, the data saves.
TEST_F(OperRecord, ARefusedLineRollsTheNewOperationBack)
{
    ClientDataSet oper, lines;
    newWareOper(oper, business(0));
    openLines(lines, NewRecordId);
    addLine(lines, goods(business(0), 0), 1, 1);
    addLine(lines, goods(business(1), 0), 1, 1); // goods of the other business: refused

    // The overload taking a connection and a user id lets the recorder sit between the save and
    // the server.
    AddRecorder link(dm->rsCA());
    int id = NewRecordId;
    try {
        SaveLCOper(link, dm->id_User, id, oper, &lines, nullptr);
        FAIL() << "saved";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Ошибка при сохранении операции Ошибка при сохранении списка комментариев"));
    }
    // On failure the caller's id is left unchanged.
    EXPECT_EQ(id, NewRecordId);
    EXPECT_EQ(link.calls, (QStringList{QStringLiteral("BeginTruns"), QStringLiteral("LC_OP_OperAdd_v2"),
                                       QStringLiteral("RollbackTrans")})); // the lines go through their own dataset
    // A positive added id shows that the header insert ran before the rollback.
    ASSERT_GT(link.added.toInt(), 0);
    ClientDataSet back;
    OpenLCOper(back, link.added, false);
    EXPECT_TRUE(back.isEmpty()) << "the operation was added although its lines were refused";
    EXPECT_EQ(lines.changeCount(), 2); // the user's lines are still there to correct and save again

    // Corrected, the same record and lines save under a new number.
    lines.last();
    // The last line holds the other business's goods; removing it leaves one valid line.
    lines.deleteRecord();
    ASSERT_TRUE(SaveLCOper(id, oper, &lines, nullptr));
    EXPECT_GT(id, 0);
    EXPECT_EQ(storedLines(id).size(), 1);
}

// The commit itself fails, so everything sent inside the transaction is rolled back; the lines
// stay pending, and a plain second save stores them.
TEST_F(OperRecord, AFailedCommitKeepsTheLinesPendingForTheNextSave)
{
    const Value bsn = business(0);
    ClientDataSet oper, lines;
    newWareOper(oper, bsn);
    openLines(lines, NewRecordId);
    addLine(lines, goods(bsn, 0), 1, 1);
    addLine(lines, goods(bsn, 1), 2, 2);

    AddRecorder link(dm->rsCA());
    // From here on CommitTrans throws, after the header and the lines have been sent.
    link.failCommit = true;
    int id = NewRecordId;
    EXPECT_THROW(SaveLCOper(link, dm->id_User, id, oper, &lines, nullptr), Error);
    EXPECT_EQ(id, NewRecordId);
    EXPECT_EQ(link.calls.last(), QStringLiteral("RollbackTrans"));
    ClientDataSet back;
    OpenLCOper(back, link.added, false);
    EXPECT_TRUE(back.isEmpty());
    // Applied inside the rolled-back transaction, so still to be sent.
    EXPECT_EQ(lines.changeCount(), 2);

    // This time through the default connection; the two pending lines are applied and cleared.
    ASSERT_TRUE(SaveLCOper(id, oper, &lines, nullptr));
    EXPECT_EQ(lines.changeCount(), 0);
    EXPECT_EQ(storedLines(id), (QMap<qint64, double>{{goods(bsn, 0).toInt(), 1}, {goods(bsn, 1).toInt(), 2}}));
}

TEST_F(OperRecord, ARefusedEditKeepsTheNumberAndCarriesTheServersMessage)
{
    ClientDataSet oper;
    newWareOper(oper, business(0));
    int id = NewRecordId;
    // A null lines pointer saves the header alone.
    ASSERT_TRUE(SaveLCOper(id, oper, nullptr, nullptr));
    const int saved = id;
    oper.edit();
    oper.setValue(u"id_Warehouse", warehouse(business(1))); // a warehouse of another business
    oper.post();
    try {
        SaveLCOper(id, oper, nullptr, nullptr);
        FAIL() << "saved";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка при сохранении операции ")))
            << e.message().toStdString();
        // Longer than the prefix alone, so the server's text follows it.
        EXPECT_GT(e.message().size(), QStringLiteral("Ошибка при сохранении операции ").size());
    }
    EXPECT_EQ(id, saved);
    // The transaction was closed: the next save runs.
    oper.edit();
    oper.setValue(u"id_Warehouse", warehouse(business(0)));
    oper.post();
    // Succeeding here shows that the refused save left no open transaction behind.
    EXPECT_TRUE(SaveLCOper(id, oper, nullptr, nullptr));
}

TEST_F(OperRecord, SaveArgumentsFollowTheFixedOrder)
{
    ClientDataSet oper;
    newWareOper(oper, business(0));
    ClientDataSet ext;
    ext.createDataSet({FieldDesc{QStringLiteral("Type"), FieldType::Integer},
                       FieldDesc{QStringLiteral("NumPrm"), FieldType::Integer},
                       FieldDesc{QStringLiteral("DigVal"), FieldType::Float},
                       FieldDesc{QStringLiteral("StrVal"), FieldType::String, 100},
                       FieldDesc{QStringLiteral("DateVal"), FieldType::DateTime}});
    // Appends one ext row with its type, its slot and a single value field; the other value fields
    // stay unset.
    const auto row = [&ext](int type, int slot, const QString &field, const Value &v) {
        ext.append();
        ext.setValue(u"Type", type);
        ext.setValue(u"NumPrm", slot);
        ext.setValue(field, v);
        ext.post();
    };
    const DateTime day = DateTime::fromParts(2026, 3, 15);
    // From the expectations below, type 1 slots 1..15 take a[22]..a[36], type 2 slots take
    // a[37]..a[51] and type 3 slots take a[52]..a[66].
    row(1, 1, QStringLiteral("DigVal"), 1.5);
    row(1, 1, QStringLiteral("DigVal"), 2.5); // the later row wins
    row(2, 15, QStringLiteral("StrVal"), QStringLiteral("x"));
    // Type 3, slot 2: a[52] + 1 = a[53].
    row(3, 2, QStringLiteral("DateVal"), day);
    row(1, 16, QStringLiteral("DigVal"), 9.0); // outside the slots
    // Slot 0 would fall on a[21], which still holds Koeff's 0.
    row(1, 0, QStringLiteral("DigVal"), 9.0);
    row(4, 3, QStringLiteral("DigVal"), 9.0); // another type
    row(2, 4, QStringLiteral("StrVal"), Value::null());

    const QList<Value> a = LCOperSaveArgs(oper, dm->id_User, &ext);
    ASSERT_EQ(a.size(), 70);
    EXPECT_EQ(a[0], Value(1));
    EXPECT_EQ(a[2], Value(false));
    EXPECT_EQ(a[3], Value(true));
    EXPECT_TRUE(a[5].isNull()); // kind 1: no header sum
    EXPECT_EQ(a[10], oper.value(u"id_Warehouse"));
    EXPECT_EQ(a[14], oper.value(u"id_Repr"));
    EXPECT_EQ(a[15], dm->id_User);
    EXPECT_EQ(a[19], Value(QStringLiteral(" a ")));
    EXPECT_TRUE(a[20].isNull());
    EXPECT_EQ(a[21], Value(0));
    EXPECT_EQ(a[22], Value(2.5));
    // Type 1 slots 2..15 were never given, so a[23]..a[36] are Empty rather than Null.
    for (int i = 23; i < 37; ++i)
        EXPECT_TRUE(a[i].isEmpty()) << i;
    EXPECT_EQ(a[51], Value(QStringLiteral("x")));
    EXPECT_TRUE(a[40].isNull()); // a row with Null sends Null, not Empty
    EXPECT_TRUE(a[39].isEmpty());
    EXPECT_EQ(a[53], Value(day));
    EXPECT_TRUE(a[52].isEmpty());
    EXPECT_TRUE(a[69].isNull());

    // Only kind 1 and kind 201 drop the header sum; kinds 2, 4 and 102 send PriceOper's 999.
    for (const int vid : {2, 4, 102, 201}) {
        oper.edit();
        oper.setValue(u"OperVid", vid);
        oper.post();
        EXPECT_EQ(LCOperSaveArgs(oper, dm->id_User, nullptr)[5], vid == 201 ? Value::null() : Value(999.0)) << vid;
    }
}
