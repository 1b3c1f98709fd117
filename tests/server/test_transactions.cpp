// Session transactions, apply and streaming, through the server build with the test module
// (tests/support/testmodule.cpp: Test_* methods and provider "dsTestNotes" over table test_notes).
#include "serverfixture.h"

#include <QDateTime>

using namespace vl::test;

namespace {

class TransactionTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (!IsSkipped())
            startServer({.demo = true, .testModule = true, .extraArgs = {}});
    }
    qint64 count(RawClient &c) { return c.callResult(str("Test_CountNotes")).toInteger(); }
    QStringList texts(RawClient &c)
    {
        QStringList out;
        for (const QCborArray &row : c.open(str("dsTestNotes")).rows)
            out << row.at(1).toString();
        return out;
    }
};

TEST_P(TransactionTest, CommitKeepsAndRollbackDiscards)
{
    auto a = loggedIn(str("admin"));
    auto b = loggedIn(str("manager"));
    EXPECT_TRUE(a->call(str("BeginTruns")).value(str("ok")).toBool());
    EXPECT_GT(a->callResult(str("Test_AddNote"), {str("kept")}).toInteger(), 0);
    EXPECT_TRUE(a->call(str("CommitTrans")).value(str("ok")).toBool());
    EXPECT_EQ(count(*b), 1);

    a->call(str("BeginTruns"));
    a->callResult(str("Test_AddNote"), {str("dropped")});
    EXPECT_EQ(RawClient::errorCode(a->call(str("BeginTruns"))), str("failed")) << "no nesting";
    EXPECT_TRUE(a->call(str("RollbackTrans")).value(str("ok")).toBool());
    EXPECT_EQ(texts(*b), QStringList{str("kept")});
    // Rolling back with nothing open is harmless; committing with nothing open is an error.
    EXPECT_TRUE(a->call(str("RollbackTrans")).value(str("ok")).toBool());
    EXPECT_EQ(RawClient::errorCode(a->call(str("CommitTrans"))), str("failed"));
}

TEST_P(TransactionTest, DisconnectInsideTransactionLeavesNothing)
{
    {
        auto a = loggedIn(str("admin"));
        a->call(str("BeginTruns"));
        EXPECT_GT(a->callResult(str("Test_AddNote"), {str("orphan")}).toInteger(), 0);
    } // the connection drops with the transaction open
    auto b = loggedIn(str("manager"));
    // The same unique text can be written and committed: the first one is gone, and its locks too.
    b->call(str("BeginTruns"));
    EXPECT_GT(b->callResult(str("Test_AddNote"), {str("orphan")}).toInteger(), 0);
    EXPECT_TRUE(b->call(str("CommitTrans")).value(str("ok")).toBool());
    EXPECT_EQ(count(*b), 1);
}

// A query error inside the session transaction rolls all of it back; the session learns it
// from the error and from the commit that follows.
TEST_P(TransactionTest, QueryErrorRollsTheTransactionBack)
{
    auto a = loggedIn(str("admin"));
    a->call(str("BeginTruns"));
    a->callResult(str("Test_AddNote"), {str("first")});
    const QCborMap err = a->call(str("Test_BadQuery"));
    EXPECT_EQ(RawClient::errorCode(err), str("internal"));
    const QString message = err.value(str("error")).toMap().value(str("message")).toString();
    EXPECT_TRUE(message.contains(str("Транзакция отменена"))) << message.toStdString();
    EXPECT_FALSE(message.contains(str("no_such_column"))) << "details stay in the server log";
    EXPECT_EQ(RawClient::errorCode(a->call(str("CommitTrans"))), str("failed"));
    EXPECT_EQ(count(*a), 0);
    // The session itself goes on.
    a->call(str("BeginTruns"));
    a->callResult(str("Test_AddNote"), {str("second")});
    EXPECT_TRUE(a->call(str("CommitTrans")).value(str("ok")).toBool());
    EXPECT_EQ(texts(*a), QStringList{str("second")});
}

// A method refused with a message undoes only its own writes; the transaction stays open.
TEST_P(TransactionTest, RefusedMethodUndoesOnlyItself)
{
    auto a = loggedIn(str("admin"));
    a->call(str("BeginTruns"));
    a->callResult(str("Test_AddNote"), {str("before")});
    const QCborMap err = a->call(str("Test_FailAfterWrite"), {str("inside")});
    EXPECT_EQ(RawClient::errorCode(err), str("failed"));
    EXPECT_EQ(err.value(str("error")).toMap().value(str("message")).toString(), str("Отказ после записи"));
    EXPECT_TRUE(a->call(str("CommitTrans")).value(str("ok")).toBool());
    EXPECT_EQ(texts(*a), QStringList{str("before")});
    // Outside a session transaction the same holds per call.
    EXPECT_EQ(RawClient::errorCode(a->call(str("Test_FailAfterWrite"), {str("alone")})), str("failed"));
    EXPECT_EQ(count(*a), 1);
}

TEST_P(TransactionTest, CallEchoesEveryArgument)
{
    auto a = loggedIn(str("admin"));
    const QCborMap r = a->call(str("Test_Echo"), {7, str("ab"), QCborValue(nullptr)});
    EXPECT_EQ(r.value(str("result")).toInteger(), 7);
    EXPECT_EQ(r.value(str("args")).toArray(), (QCborArray{str("77"), str("abab"), str("")}));
}

TEST_P(TransactionTest, ApplyWithRefusedRowsAndMaxErrors)
{
    auto a = loggedIn(str("admin"));
    auto ins = [](const char *t) {
        return RawClient::change(str("insert"), {}, {{str("txt"), str(t)}, {str("amount"), 1.5}});
    };
    const QCborArray changes{ins("one"), ins("refuse"), ins("two")};

    // More refusals than allowed: nothing of the apply stays.
    QCborMap r = a->apply(str("dsTestNotes"), {}, changes, 0);
    EXPECT_TRUE(r.value(str("ok")).toBool());
    EXPECT_EQ(r.value(str("applied")).toInteger(), 0);
    EXPECT_EQ(count(*a), 0);

    // No limit: the others are applied, the refused row is reported with its index and message.
    r = a->apply(str("dsTestNotes"), {}, changes, -1);
    EXPECT_EQ(r.value(str("applied")).toInteger(), 2);
    const QCborArray errors = r.value(str("errors")).toArray();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).toMap().value(str("index")).toInteger(), 1);
    EXPECT_EQ(errors.at(0).toMap().value(str("message")).toString(), str("Отказано: refuse"));
    EXPECT_EQ(texts(*a), (QStringList{str("one"), str("two")}));

    // A row the database refuses (unique text) and a stale update are row errors too.
    const auto rows = a->open(str("dsTestNotes")).rows;
    const qint64 idOne = rows[0].at(0).toInteger();
    r = a->apply(str("dsTestNotes"), {},
                 {ins("one"), RawClient::change(str("update"), {{str("id"), 9999}}, {{str("txt"), str("ghost")}}),
                  RawClient::change(str("update"), {{str("id"), idOne}}, {{str("txt"), str("uno")}}),
                  RawClient::change(str("delete"), {{str("id"), rows[1].at(0).toInteger()}}, {})},
                 -1);
    EXPECT_EQ(r.value(str("applied")).toInteger(), 2);
    EXPECT_EQ(r.value(str("errors")).toArray().size(), 2);
    EXPECT_EQ(texts(*a), QStringList{str("uno")});

    // Inside a session transaction the apply is undone with it.
    a->call(str("BeginTruns"));
    EXPECT_EQ(a->apply(str("dsTestNotes"), {}, {ins("three")}, 0).value(str("applied")).toInteger(), 1);
    a->call(str("RollbackTrans"));
    EXPECT_EQ(texts(*a), QStringList{str("uno")});
}

TEST_P(TransactionTest, ApplyWithoutTheRightIsDenied)
{
    auto m = loggedIn(str("manager")); // lacks function 1000, which the test provider demands
    const QCborMap r =
        m->apply(str("dsTestNotes"), {}, {RawClient::change(str("insert"), {}, {{str("txt"), str("x")}})}, -1);
    EXPECT_EQ(RawClient::errorCode(r), str("access-denied"));
    EXPECT_EQ(r.value(str("error")).toMap().value(str("message")).toString(),
              str("У вас нет прав на операцию \"Отчеты по себестоимости заказов\""));
    EXPECT_EQ(count(*m), 0);
}

// A large result comes in several frames: fields in the first, "more" on all but the last,
// the out-parameters in the last, and every row in order with its types.
TEST_P(TransactionTest, LargeResultsStreamInSlices)
{
    auto a = loggedIn(str("admin"));
    const int n = 120000;
    const auto r = a->open(str("dsTestNotes"), {{str("@Rows"), n}});
    ASSERT_TRUE(r.ok) << r.error.value(str("message")).toString().toStdString();
    EXPECT_GT(r.frames, 1);
    EXPECT_TRUE(r.moreOnAllButLast);
    EXPECT_TRUE(r.fieldsOnFirstOnly);
    EXPECT_EQ(r.fields.size(), 6);
    ASSERT_EQ(r.rows.size(), n);
    EXPECT_EQ(r.params.value(str("@RETURN_VALUE")).toInteger(), 0);
    const QCborArray first = r.rows.first();
    EXPECT_EQ(first.at(0).toInteger(), 1);
    EXPECT_EQ(first.at(1).toString(), str("row 1"));
    EXPECT_DOUBLE_EQ(first.at(2).toDouble(), 1.5);
    EXPECT_EQ(first.at(3).toDateTime().toUTC(), QDateTime(QDate(1970, 1, 1), QTime(0, 1), Qt::UTC));
    EXPECT_EQ(first.at(4), QCborValue(true));
    EXPECT_TRUE(first.at(5).isNull());
    EXPECT_EQ(r.rows.last().at(0).toInteger(), n);
    EXPECT_EQ(r.rows[1].at(4), QCborValue(false));

    // A client that leaves in the middle of a long result does not disturb the others.
    {
        RawClient quitter;
        ASSERT_TRUE(quitter.connectTo(server.port()));
        ASSERT_TRUE(quitter.login(str("admin"), str("admin")));
        quitter.sendMap({{str("id"), 1},
                         {str("op"), str("open")},
                         {str("provider"), str("dsTestNotes")},
                         {str("params"), QCborMap{{str("@Rows"), 2000000}}}});
        quitter.readPayload();
    }
    EXPECT_EQ(a->callResult(str("FIO")).toString(), str("Администратор"));
}

VL_INSTANTIATE_BACKENDS(TransactionTest);

} // namespace
