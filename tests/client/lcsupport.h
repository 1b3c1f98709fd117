#pragma once

// The catalogue windows against the real server with its demo data.

#include "support.h"

#include "testserver.h"

#include <QTreeWidget>

#include <memory>

namespace vl::test {

// The program's connection with a log of what went through it ("call X", "open Y"), so that a
// test can count the server's work.
class RecordingLink : public ServerLink {
public:
    explicit RecordingLink(std::unique_ptr<ServerLink> inner) : m_inner(std::move(inner)) {}

    void setAddress(const QString &host, quint16 port) override { m_inner->setAddress(host, port); }
    void connectToServer() override { m_inner->connectToServer(); }
    void disconnectFromServer() override { m_inner->disconnectFromServer(); }
    bool isConnected() const override { return m_inner->isConnected(); }

    using ServerLink::call;
    Value call(const QString &method, QList<Value> &args) override;
    void open(const QString &provider, const NamedValues &params, PacketSink &sink) override;
    ApplyResult apply(const QString &provider, const NamedValues &params, const QList<Change> &changes,
                      int maxErrors) override;

    int count(const QString &entry) const { return int(log.count(entry)); }
    // The parameters of the last open of a provider.
    NamedValues lastParams(const QString &provider) const;

    QStringList log;
    QList<std::pair<QString, NamedValues>> opens;
    QList<std::pair<QString, QList<Value>>> calls; // arguments as sent

private:
    std::unique_ptr<ServerLink> m_inner;
};

Value paramOf(const NamedValues &params, const QString &name);

// One demo server per test suite (the client does not depend on the database kind, which the
// server's own suite covers). Tests that change data use names of their own.
class LCServer : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // Signs in with the password equal to the login.
    void signIn(const QString &user);

    // The first and the second demo business of the signed-in user.
    Value business(int index) const { return dm->Businesses.value(index).id; }

    static inline std::unique_ptr<TestDatabase> db;
    static inline std::unique_ptr<TestServer> server;

    TempRegistry reg;
    ScriptedMessages msgs;
    QTemporaryDir dir;
    QString ini = dir.filePath(QStringLiteral("vorlenta.ini"));
    RecordingLink *link = nullptr;
    std::unique_ptr<TDM> dm;
};

// The first item of a tree (in display order) whose text starts with the text.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &textStart);
// Item texts of the top level, or of an item's children.
QStringList itemTexts(QTreeWidget *tree, QTreeWidgetItem *parent = nullptr);

} // namespace vl::test
