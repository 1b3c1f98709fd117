// vorlenta-test-server: the real server program with one more module, for tests that need a
// subject which writes (the login module alone never does). Its table test_notes is created
// before the server starts.
#include "db.h"
#include "registry.h"
#include "servermain.h"
#include "session.h"
#include "tableapply.h"

#include <QString>

#include <thread>

using namespace vl;
using namespace vl::server;

namespace {

// The column layout dsTestNotes announces when @Rows is empty, in the order of its SELECT. The
// static list is built once, so the returned reference stays valid.
const QList<FieldDesc> &noteFields()
{
    static const QList<FieldDesc> f = {
        {QStringLiteral("id"), FieldType::AutoInc, 0, true, false},
        {QStringLiteral("txt"), FieldType::String, 40, false, true},
        {QStringLiteral("amount"), FieldType::Float, 0, false, false},
    };
    return f;
}

// The column layout for generated rows, matching the six columns of the recursive query in order.
const QList<FieldDesc> &generatedFields()
{
    static const QList<FieldDesc> f = {
        {QStringLiteral("n"), FieldType::Integer, 0, true, false},
        {QStringLiteral("txt"), FieldType::String, 40, true, false},
        {QStringLiteral("amount"), FieldType::Float, 0, true, false},
        {QStringLiteral("when"), FieldType::DateTime, 0, true, false},
        {QStringLiteral("flag"), FieldType::Boolean, 0, true, false},
        {QStringLiteral("nothing"), FieldType::String, 10, true, false},
    };
    return f;
}

void registerTestModule(Registry &r)
{
    // test_notes.txt is UNIQUE, so adding the same text twice fails in the database.
    r.addMethod({.name = QStringLiteral("Test_AddNote"),
                 .fn =
                     [](Session &s, QList<Value> &args) {
                         return Value(s.db().insertId(
                             QStringLiteral("INSERT INTO test_notes (txt) VALUES (?) RETURNING id"), {arg(args, 0)}));
                     },
                 .flags = Writes});
    r.addMethod({.name = QStringLiteral("Test_CountNotes"), .fn = [](Session &s, QList<Value> &) {
                     return s.db().scalar(QStringLiteral("SELECT COUNT(*) FROM test_notes"));
                 }});
    r.addMethod({.name = QStringLiteral("Test_BadQuery"), .fn = [](Session &s, QList<Value> &) {
                     // The column does not exist, so the call always fails with a database error.
                     return s.db().scalar(QStringLiteral("SELECT no_such_column FROM test_notes"));
                 }});
    r.addMethod({.name = QStringLiteral("Test_FailAfterWrite"),
                 .fn = [](Session &s, QList<Value> &args) -> Value {
                     // The insert comes first and then the method throws, which lets tests see
                     // whether the write survived the failure.
                     s.db().exec(QStringLiteral("INSERT INTO test_notes (txt) VALUES (?)"), {arg(args, 0)});
                     throw MethodFailed(QStringLiteral("Отказ после записи"));
                 },
                 .flags = Writes});
    r.addMethod({.name = QStringLiteral("Test_Sleep"), .fn = [](Session &, QList<Value> &args) {
                     // Blocks the session's thread for arg 0 milliseconds.
                     std::this_thread::sleep_for(std::chrono::milliseconds(arg(args, 0).toInt()));
                     return Value(1);
                 }});
    r.addMethod({.name = QStringLiteral("Test_Echo"), .fn = [](Session &, QList<Value> &args) {
                     // Every argument comes back doubled as text, the result is the first argument itself.
                     const Value first = arg(args, 0);
                     for (Value &a : args)
                         a = Value(a.toString() + a.toString());
                     // `first` was copied before the loop, so an argument "ab" comes back
                     // undoubled as the result while the argument itself becomes "abab".
                     return first;
                 }});

    ProviderDef notes;
    notes.name = QStringLiteral("dsTestNotes");
    // With @Rows empty, the stored notes are streamed. Otherwise a recursive sequence yields rows
    // n = 1 to @Rows, with 'row n', n * 1.5, n * 60000 for the DateTime column, n % 2 as the flag,
    // and NULL. The sequence starts at 1 before the limit is checked, so an @Rows of 0 still gives
    // one row.
    notes.open = [](Session &s, const NamedValues &params, ProviderOutput &out) {
        const Value rows = param(params, u"@Rows");
        if (rows.isNullOrEmpty()) {
            out.begin(noteFields());
            out.streamQuery(s.db(), QStringLiteral("SELECT id, txt, amount FROM test_notes ORDER BY id"));
        } else {
            out.begin(generatedFields());
            out.streamQuery(
                s.db(),
                QStringLiteral(
                    "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < ?) "
                    "SELECT n, 'row ' || n, n * 1.5, CAST(n AS BIGINT) * 60000, n % 2, NULL FROM seq ORDER BY n"),
                {rows.toInt()});
        }
        out.setOutParam(QStringLiteral("@RETURN_VALUE"), 0);
    };
    // Right 1000 is checked before any change is applied.
    notes.checkApply = [](Session &s, const NamedValues &) { s.requireRight(1000); };
    notes.applyChange = [](Session &s, const NamedValues &, const Change &change) {
        // Each change whose new txt is "refuse" fails on its own, which lets tests exercise
        // maxErrors.
        if (param(change.newValues, u"txt").toString() == u"refuse")
            throw MethodFailed(QStringLiteral("Отказано: refuse"));
        // The static mapping is built once and then shared by every call.
        static const TableMapping mapping{QStringLiteral("test_notes"),
                                          {{QStringLiteral("id"), QStringLiteral("id"), true, false},
                                           {QStringLiteral("txt"), QStringLiteral("txt")},
                                           {QStringLiteral("amount"), QStringLiteral("amount")}}};
        applyToTable(s.db(), mapping, change);
    };
    r.addProvider(notes);
}

} // namespace

int main(int argc, char *argv[])
{
    // The "admin" mode skips the table setup. Otherwise, every "--db" followed by a value opens
    // that database and creates test_notes if it is missing, before the server starts.
    if (!(argc > 1 && QByteArray(argv[1]) == "admin")) {
        for (int i = 1; i + 1 < argc; ++i) {
            if (QByteArray(argv[i]) != "--db")
                continue;
            const QString dbArg = QString::fromUtf8(argv[i + 1]);
            try {
                // Only the text after the first '=' is opened; without a '=', indexOf gives -1 and
                // the whole value is used.
                auto db = Db::open(dbArg.mid(dbArg.indexOf(u'=') + 1));
                // {id} and {double} are expanded by the database's own SQL dialect, so the same
                // script works for each backend.
                db->execScript(db->sql().expand(QStringLiteral("CREATE TABLE IF NOT EXISTS test_notes (id {id}, txt "
                                                               "VARCHAR(40) NOT NULL UNIQUE, amount {double})")));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "test module: %s\n", e.what());
                return 1;
            }
        }
    }
    return serverMain(argc, argv, registerTestModule);
}
