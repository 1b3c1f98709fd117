/*
 * Implements the recording connection and the shared server fixture for the catalogue tests.
 * RecordingLink writes one log entry per call, open or apply before handing the request to the
 * link it wraps, so the log counts attempts even when the inner link throws. LCServer's suite
 * setup starts one server on a fresh SQLite database, adds a user named viewer through the
 * server's admin command and grants it on the first listed business. Each test then calls signIn,
 * which builds a new data module on a RecordingLink and clears whatever the login left in the log
 * and the message list. The tree helpers read item texts in display order.
 */
#include "lcsupport.h"

#include "common/errorhandler.h"

#include <QTreeWidgetItemIterator>

namespace vl::test {

Value RecordingLink::call(const QString &method, QList<Value> &args)
{
    // Logged before forwarding, so a call that throws inside the inner link still shows up in
    // count().
    log.append(QStringLiteral("call ") + method);
    // Stored before the inner call, which takes args by non-const reference and may change them in
    // place; the copy kept here is what was sent.
    calls.append({method, args});
    return m_inner->call(method, args);
}

void RecordingLink::open(const QString &provider, const NamedValues &params, PacketSink &sink)
{
    log.append(QStringLiteral("open ") + provider);
    opens.append({provider, params});
    m_inner->open(provider, params, sink);
}

ApplyResult RecordingLink::apply(const QString &provider, const NamedValues &params, const QList<Change> &changes,
                                 int maxErrors)
{
    // Only logged: unlike opens and calls, applies keep no record of their parameters or changes.
    log.append(QStringLiteral("apply ") + provider);
    return m_inner->apply(provider, params, changes, maxErrors);
}

NamedValues RecordingLink::lastParams(const QString &provider) const
{
    // Walks the opens newest first, so a provider opened twice gives its latest parameters; names
    // match regardless of case, and a provider never opened gives an empty list.
    for (auto it = opens.crbegin(); it != opens.crend(); ++it) {
        if (it->first.compare(provider, Qt::CaseInsensitive) == 0)
            return it->second;
    }
    return {};
}

Value paramOf(const NamedValues &params, const QString &name)
{
    // The first match wins, compared regardless of case; an absent name gives a null Value, so a
    // test cannot tell it from a parameter sent as null.
    for (const auto &[n, v] : params) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return Value();
}

void LCServer::SetUpTestSuite()
{
    db = std::make_unique<TestDatabase>(Backend::Sqlite);
    server = std::make_unique<TestServer>();
    // One server and one database serve every test of the suite, so data written by one test is
    // seen by the tests after it.
    server->start({{QStringLiteral("VorlentaBase"), db->url()}});
    // A user who reads warehouses and goods of the first business and nothing else.
    const ProcessResult added =
        runServerCommand({QStringLiteral("admin"), QStringLiteral("--db"), db->url(), QStringLiteral("add-user"),
                          QStringLiteral("viewer"), QStringLiteral("--name"), QStringLiteral("Смотрителев Олег")},
                         "viewer\nviewer\n");
    // A failed add stops the setup before the grant and prints the command's error output.
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const ProcessResult businesses = runServerCommand(
        {QStringLiteral("admin"), QStringLiteral("--db"), db->url(), QStringLiteral("list-businesses")});
    // Takes the first tab-separated field of the first output line as the business; with empty
    // output this is an empty string, and the grant below then fails with the listing in its
    // message.
    const QString first = QString::fromUtf8(businesses.out).split(u'\n').value(0).section(u'\t', 0, 0).trimmed();
    const ProcessResult granted =
        runServerCommand({QStringLiteral("admin"), QStringLiteral("--db"), db->url(), QStringLiteral("grant"),
                          QStringLiteral("viewer"), QStringLiteral("1001"), QStringLiteral("--business"), first});
    ASSERT_EQ(granted.exitCode, 0) << granted.err.toStdString() << businesses.out.toStdString();
}

void LCServer::TearDownTestSuite()
{
    // Released in reverse of creation: the server goes before the database it was started on.
    server.reset();
    db.reset();
}

void LCServer::signIn(const QString &user)
{
    // Destroys the previous data module together with the RecordingLink it owns, leaving link
    // dangling until it is reassigned below.
    dm.reset();
    writeFile(ini, "[AppServer]\nHostName=127.0.0.1\nPort=" + QByteArray::number(server->port()) + "\n");
    // Ownership moves into the data module; link keeps only a raw pointer, valid as long as dm
    // lives.
    auto l = std::make_unique<RecordingLink>(makeSocketLink());
    link = l.get();
    dm = std::make_unique<TDM>(std::move(l), ini);
    // Queued before DataModuleCreate, which brings up the LogInForm dialog; the password typed is
    // the login itself.
    msgs.onDialog(QStringLiteral("LogInForm"), [user](QDialog &d) {
        setText(d, "edUserID", user);
        setText(d, "edPassword", user);
        click(d, "Button1");
    });
    runGuarded([this] { dm->DataModuleCreate(); });
    // On failure the texts of all message boxes shown so far are printed, joined by a bar.
    ASSERT_FALSE(dm->LoginFailed) << msgs.texts().join(u'|').toStdString();
    msgs.shown.clear();
    // Clears the login's traffic so that a test's counts start from zero.
    link->log.clear();
}

QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &textStart)
{
    // The iterator walks the whole tree depth-first, children included even when collapsed, so the
    // first match is the topmost one in display order.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0).startsWith(textStart))
            return *it;
    }
    return nullptr;
}

QStringList itemTexts(QTreeWidget *tree, QTreeWidgetItem *parent)
{
    QStringList texts;
    // A null parent selects the top level; only direct children are read, not grandchildren.
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i)
        texts.append((parent ? parent->child(i) : tree->topLevelItem(i))->text(0));
    return texts;
}

} // namespace vl::test
