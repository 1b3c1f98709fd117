/*
 * Supplies the scripted side of the client tests. ScriptedMessages answers message boxes from a
 * queue of buttons, file dialogs from a queue of paths and modal dialogs from a queue of named
 * handlers, recording every request it gets. StandInLink serves calls and provider opens from
 * tables keyed by lower-cased names, encodes provider rows as CBOR and feeds them through the
 * packet sink's readRows; addDemoServer fills it with three fixed users whose rights come from
 * demoUserHasRight. A process-wide Qt message handler turns every warning into a test failure
 * unless a live ExpectQtWarning pattern matches it.
 */
#include "support.h"

#include "cbor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace vl::test {

// ---- ScriptedMessages ----

ScriptedMessages::~ScriptedMessages()
{
    // Every queued dialog handler must have been used by the time the fixture ends.
    EXPECT_TRUE(m_dialogs.empty()) << "dialogs expected but not run: " << m_dialogs.size();
}

QMessageBox::StandardButton ScriptedMessages::message(const MessageRequest &request)
{
    shown.append(request);
    // With no answers queued every box gets Ok, whether or not Ok is among its buttons.
    if (m_answers.empty())
        return QMessageBox::Ok;
    const auto a = m_answers.front();
    m_answers.pop_front();
    // The answer is returned even when the box lacks that button; only a failure is recorded.
    EXPECT_TRUE(request.buttons.testFlag(a)) << "answer not among the box's buttons: " << request.text.toStdString();
    return a;
}

QString ScriptedMessages::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    // An empty queue gives an empty file name.
    if (m_files.empty())
        return QString();
    QString f = m_files.front();
    m_files.pop_front();
    return f;
}

QString ScriptedMessages::saveFileName(QWidget *w, const QString &c, const QString &d, const QString &f)
{
    // Save dialogs draw from the same queue as open dialogs, so queued names are used in the order
    // of the calls, whichever kind they are.
    return openFileName(w, c, d, f);
}

int ScriptedMessages::execDialog(QDialog &dialog)
{
    // Recorded even for a dialog that was not expected.
    dialogsRun.append(dialog.objectName());
    if (m_dialogs.empty()) {
        ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
        return QDialog::Rejected;
    }
    auto [name, handler] = std::move(m_dialogs.front());
    m_dialogs.pop_front();
    // A wrong name is recorded but the queued handler still runs on this dialog.
    EXPECT_EQ(name, dialog.objectName());
    // The sentinel -1 is neither Accepted (1) nor Rejected (0); if the handler never accepts,
    // rejects or ends the dialog, the result stays -1 and is reported as left open.
    constexpr int kOpen = -1;
    dialog.setResult(kOpen);
    dialog.show();
    handler(dialog);
    const int result = dialog.result();
    if (result == kOpen) {
        ADD_FAILURE() << "dialog " << name.toStdString() << " left open";
        dialog.hide();
        return QDialog::Rejected;
    }
    // The dialog is only shown and hidden, never executed, so no nested event loop runs and the
    // handler must finish it itself.
    dialog.hide();
    return result;
}

void ScriptedMessages::onDialog(const QString &objectName, DialogHandler handler)
{
    m_dialogs.emplace_back(objectName, std::move(handler));
}

QStringList ScriptedMessages::texts() const
{
    QStringList t;
    for (const MessageRequest &r : shown)
        t.append(r.text);
    return t;
}

void click(QDialog &dialog, const char *buttonName)
{
    // ASSERT in a void helper: a missing button records a failure and returns without clicking.
    auto *b = dialog.findChild<QAbstractButton *>(QString::fromLatin1(buttonName));
    ASSERT_NE(b, nullptr) << buttonName;
    b->click();
}

void setText(QDialog &dialog, const char *editName, const QString &text)
{
    auto *e = dialog.findChild<QLineEdit *>(QString::fromLatin1(editName));
    ASSERT_NE(e, nullptr) << editName;
    e->setText(text);
}

QString textOf(QDialog &dialog, const char *editName)
{
    // EXPECT instead of ASSERT because gtest's fatal assertions only work in functions returning
    // void; a missing edit gives an empty text.
    auto *e = dialog.findChild<QLineEdit *>(QString::fromLatin1(editName));
    EXPECT_NE(e, nullptr) << editName;
    return e ? e->text() : QString();
}

void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // Key code 0 with the character as event text; each character is sent as a press and a
        // release, straight to the widget, without a focus change.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// ---- TempRegistry ----

TempRegistry::TempRegistry()
    : m_store(std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("Vorlenta.conf")))),
      m_scope(std::make_unique<ScopedRegistry>(*m_store))
{}

// ---- StandInLink ----

void StandInLink::setMethod(const QString &name, Method method)
{
    // Names are lower-cased here and at lookup, so calls match regardless of case; setting a name
    // again replaces the earlier method.
    m_methods.insert(name.toLower(), std::move(method));
}

void StandInLink::setResult(const QString &name, const Value &result)
{
    // The result is captured by value and returned for every call, whatever the arguments.
    setMethod(name, [result](QList<Value> &) { return result; });
}

void StandInLink::setProvider(const QString &name, Provider provider)
{
    m_providers.insert(name.toLower(), std::move(provider));
}

void StandInLink::setAddress(const QString &h, quint16 p)
{
    host = h;
    port = p;
}

void StandInLink::connectToServer()
{
    // A second connect while connected does nothing and adds no log entry.
    if (connected)
        return;
    log.append(QStringLiteral("connect"));
    // When unreachable holds a text, the attempt is logged, then the link throws with that text
    // and stays disconnected.
    if (unreachable)
        throw Error(*unreachable);
    connected = true;
}

void StandInLink::disconnectFromServer()
{
    // Only a real disconnect is logged; the flag is cleared either way.
    if (connected)
        log.append(QStringLiteral("disconnect"));
    connected = false;
}

Value StandInLink::call(const QString &method, QList<Value> &args)
{
    // Logged and recorded before the connection check, so refused calls still appear in log and
    // callArgs.
    log.append(QStringLiteral("call ") + method);
    callArgs.append(args);
    if (!connected)
        throw Error(QStringLiteral("Нет соединения с сервером"));
    auto it = m_methods.find(method.toLower());
    // An unregistered method is a ServerError with the code unknown-method, not a plain Error.
    if (it == m_methods.end())
        throw ServerError(QStringLiteral("unknown-method"), QStringLiteral("Неизвестный метод ") + method);
    return (*it)(args);
}

void StandInLink::open(const QString &provider, const NamedValues &params, PacketSink &sink)
{
    log.append(QStringLiteral("open ") + provider);
    openParams.append(params);
    if (!connected)
        throw Error(QStringLiteral("Нет соединения с сервером"));
    auto it = m_providers.find(provider.toLower());
    if (it == m_providers.end())
        throw ServerError(QStringLiteral("unknown-provider"),
                          QStringLiteral("Неизвестный источник данных ") + provider);
    // The rows are written as an array of row arrays, one CBOR value per field, then read back by
    // the sink between beginPacket and endPacket.
    const ProviderData data = (*it)(params);
    QByteArray buf;
    CborWriter w(buf);
    w.writeArrayHeader(quint64(data.rows.size()));
    for (const QList<Value> &row : data.rows) {
        w.writeArrayHeader(quint64(row.size()));
        for (const Value &v : row)
            writeValue(w, v);
    }
    sink.beginPacket(data.fields);
    CborReader r(buf);
    sink.readRows(r);
    sink.endPacket({});
}

ApplyResult StandInLink::apply(const QString &provider, const NamedValues &, const QList<Change> &changes, int)
{
    log.append(QStringLiteral("apply ") + provider);
    ApplyResult r;
    // Reports every change as applied; it skips the connection check and ignores the parameters
    // and the error limit.
    r.applied = int(changes.size());
    return r;
}

// ---- demo server ----

bool demoUserHasRight(const QString &user, int code)
{
    // Example: manager has right 5 but not 1000 or 1002; restricted has only 1, 2, 7 and 10; any
    // other name, including an empty one, has none.
    if (user == u"admin")
        return true;
    if (user == u"manager")
        return code != 1000 && code != 1002;
    if (user == u"restricted")
        return code == 1 || code == 2 || code == 7 || code == 10;
    return false;
}

void addDemoServer(StandInLink &link)
{
    // Shared by all the lambdas below, so the name accepted by DoLogin is what FIO, id_User, isPPP
    // and the rights check see; empty until a login succeeds.
    auto user = std::make_shared<QString>();
    link.setMethod(QStringLiteral("LC_SetBaseName"), [](QList<Value> &) { return Value(1); });
    link.setMethod(QStringLiteral("DoLogin"), [user](QList<Value> &args) {
        const QString name = args.value(0).toString();
        const bool known = name == u"admin" || name == u"manager" || name == u"restricted";
        // Example: DoLogin("manager", "manager") gives 1 and sets the user; DoLogin("manager",
        // "x") gives 0 and leaves the previous user in place.
        if (!known || args.value(1).toString() != name)
            return Value(0);
        *user = name;
        return Value(1);
    });
    link.setMethod(QStringLiteral("FIO"), [user](QList<Value> &) {
        if (*user == u"admin")
            return Value(QStringLiteral("Администратор Системы"));
        if (*user == u"manager")
            return Value(QStringLiteral("Иванова Мария Петровна"));
        return Value(QStringLiteral("Петров Сергей"));
    });
    link.setMethod(QStringLiteral("id_User"), [user](QList<Value> &) {
        // An unknown or empty user gets id 3, the same as restricted.
        return Value(*user == u"admin" ? 1 : *user == u"manager" ? 2 : 3);
    });
    link.setMethod(QStringLiteral("isPPP"), [user](QList<Value> &) { return Value(*user == u"restricted"); });
    link.setMethod(QStringLiteral("Rights_GetUserRights"), [user](QList<Value> &args) {
        return Value(demoUserHasRight(*user, int(args.value(0).toInt())) ? 1 : 0);
    });
    link.setMethod(QStringLiteral("Rights_GetFuncName"),
                   [](QList<Value> &args) { return Value(QStringLiteral("Функция ") + args.value(0).toString()); });
    // Builds the two look-ups, which differ only in what goes into args[1]; they assume at least
    // two arguments. Example: BsnNumByID(2) sets args[1] to "02" and gives 1; id 3 gives 0 with
    // args left alone.
    const auto bsnLookup = [](bool number) {
        return [number](QList<Value> &args) {
            const qint64 id = args.value(0).toInt();
            if (id != 1 && id != 2)
                return Value(0);
            args[1] = number ? Value(QStringLiteral("0") + QString::number(id))
                             : Value(id == 1 ? QStringLiteral("Дунмер Торг") : QStringLiteral("Дунмер Производство"));
            return Value(1);
        };
    };
    link.setMethod(QStringLiteral("BsnNumByID"), bsnLookup(true));
    link.setMethod(QStringLiteral("BsnByID"), bsnLookup(false));
    // Ignores the parameters and always lists the same two businesses.
    link.setProvider(QStringLiteral("dsBsnByFunc"), [](const NamedValues &) {
        ProviderData d;
        d.fields = {{QStringLiteral("id_business"), FieldType::Integer, 0, true, false},
                    {QStringLiteral("Name"), FieldType::String, 50, true, false}};
        d.rows = {{Value(1), Value(QStringLiteral("Дунмер Торг"))},
                  {Value(2), Value(QStringLiteral("Дунмер Производство"))}};
        return d;
    });
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // A file that cannot be opened records a fatal failure and returns before writing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as empty, just like a file with no content.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// ---- Qt messages ----

namespace {
// Shared between the message handler and every ExpectQtWarning: the live patterns and how many
// messages each matched.
QStringList g_expected;
QMap<QString, int> g_seen;

void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Debug and info messages never fail a test.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // The offscreen platform's own notice, not a fault of the code under test.
    if (msg.startsWith(u"This plugin does not support "))
        return;
    for (const QString &p : std::as_const(g_expected)) {
        // Patterns are tried in order as regular expressions; only the first match is counted.
        if (QRegularExpression(p).match(msg).hasMatch()) {
            ++g_seen[p];
            return;
        }
    }
    // Any other warning, critical or fatal message becomes a non-fatal failure of the running
    // test.
    ADD_FAILURE() << "unexpected Qt message: " << msg.toStdString();
}
} // namespace

ExpectQtWarning::ExpectQtWarning(QString pattern) : m_pattern(std::move(pattern))
{
    g_expected.append(m_pattern);
    // The count restarts at zero; two live guards with the same pattern share one count.
    g_seen[m_pattern] = 0;
}

ExpectQtWarning::~ExpectQtWarning()
{
    // removeOne drops a single copy, so an equal pattern held by another guard stays active; the
    // count is kept, so seen() still answers afterwards.
    g_expected.removeOne(m_pattern);
}

int ExpectQtWarning::seen() const
{
    return g_seen.value(m_pattern);
}

void installQtMessageHandler()
{
    // Installs the handler for the whole process; main calls this once, after the application
    // object is built.
    qInstallMessageHandler(handler);
}

} // namespace vl::test
