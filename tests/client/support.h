#pragma once

#include "common/serverlink.h"
#include "app/uDM.h"
#include "common/messageservice.h"
#include "common/regstore.h"

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vl::test {

// Answers the client's messages and dialogs in a test. Every message is recorded; questions
// take the queued answers in order (OK when none is queued). A dialog is shown, handed to the
// next queued handler, which must close it (accept or reject), and hidden again.
class ScriptedMessages : public MessageService {
public:
    using DialogHandler = std::function<void(QDialog &)>;

    ScriptedMessages() : m_scope(*this) {}
    ~ScriptedMessages() override;

    QMessageBox::StandardButton message(const MessageRequest &request) override;
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override;
    int execDialog(QDialog &dialog) override;
    void beep() override { ++beeps; }

    // Handles the next dialog, which must have this object name.
    void onDialog(const QString &objectName, DialogHandler handler);
    template <class D>
    void on(const QString &objectName, std::function<void(D &)> handler)
    {
        onDialog(objectName, [handler](QDialog &d) {
            auto *typed = qobject_cast<D *>(&d);
            ASSERT_NE(typed, nullptr) << "dialog of another class";
            handler(*typed);
        });
    }
    void answer(QMessageBox::StandardButton button) { m_answers.push_back(button); }
    void answerFile(const QString &path) { m_files.push_back(path); }

    QStringList texts() const;
    bool pendingDialogs() const { return !m_dialogs.empty(); }

    QList<MessageRequest> shown;
    QStringList dialogsRun;
    int beeps = 0;

private:
    ScopedMessageService m_scope;
    std::deque<std::pair<QString, DialogHandler>> m_dialogs;
    std::deque<QMessageBox::StandardButton> m_answers;
    std::deque<QString> m_files;
};

// Clicks a dialog's child button by object name.
void click(QDialog &dialog, const char *buttonName);
// Sets the text of a child line edit by object name.
void setText(QDialog &dialog, const char *editName, const QString &text);
QString textOf(QDialog &dialog, const char *editName);
// Types a text into a control key by key, Cyrillic letters too (QTest's key clicks take ASCII only).
void typeText(QWidget *w, const QString &text);

// A settings store in a temporary folder, installed for the test's lifetime.
class TempRegistry {
public:
    TempRegistry();
    RegistryStore &store() { return *m_store; }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<RegistryStore> m_store;
    std::unique_ptr<ScopedRegistry> m_scope;
};

struct ProviderData {
    QList<FieldDesc> fields;
    QList<QList<Value>> rows;
};

// A scripted application server behind the connection interface. Methods and providers are
// matched without regard to case, as the server does; an unknown one raises unknown-method or
// unknown-provider. Every request is logged ("connect", "call DoLogin", "open dsBsnByFunc").
class StandInLink : public ServerLink {
public:
    using Method = std::function<Value(QList<Value> &args)>;
    using Provider = std::function<ProviderData(const NamedValues &params)>;

    void setMethod(const QString &name, Method method);
    void setResult(const QString &name, const Value &result);
    void setProvider(const QString &name, Provider provider);

    void setAddress(const QString &host, quint16 port) override;
    void connectToServer() override;
    void disconnectFromServer() override;
    bool isConnected() const override { return connected; }

    using ServerLink::call;
    Value call(const QString &method, QList<Value> &args) override;
    void open(const QString &provider, const NamedValues &params, PacketSink &sink) override;
    ApplyResult apply(const QString &provider, const NamedValues &params, const QList<Change> &changes,
                      int maxErrors) override;

    int count(const QString &entry) const { return int(log.count(entry)); }

    QStringList log;
    QString host;
    quint16 port = 0;
    bool connected = false;
    std::optional<QString> unreachable; // connectToServer() throws this message
    QList<QList<Value>> callArgs;       // the arguments of every call, in order
    QList<NamedValues> openParams;      // the parameters of every open, in order

private:
    QMap<QString, Method> m_methods;
    QMap<QString, Provider> m_providers;
};

// The rights of the demo users: admin every right, manager every right but 1000 and 1002,
// restricted the rights 1, 2, 7 and 10.
bool demoUserHasRight(const QString &user, int code);

// A stand-in server with the demo users (password = login), rights, full names and two
// businesses.
void addDemoServer(StandInLink &link);

// Writes an INI file.
void writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);

// Fails the test on a Qt warning, except those matching an expected pattern for the scope.
class ExpectQtWarning {
public:
    explicit ExpectQtWarning(QString pattern);
    ~ExpectQtWarning();
    int seen() const;

private:
    QString m_pattern;
};
void installQtMessageHandler();

} // namespace vl::test
