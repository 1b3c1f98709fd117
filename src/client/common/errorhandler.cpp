/*
 * Turns exceptions into text for the user. It shows that text in a message box or, when the
 * current session has lost its connection, in a loop that offers to reconnect. runGuarded sends
 * command errors here, and connectCommand wires actions and buttons through runGuarded.
 */
#include "errorhandler.h"

#include "connectionrules.h"
#include "messageservice.h"
#include "session.h"

#include "connection.h"
#include "value.h"

#include <QAbstractButton>
#include <QAction>

namespace vl {

QString errorText(const std::exception &e)
{
    // Only a server error without its own message gets a fixed text, and only for these three
    // codes; any other error takes the general text below.
    if (const auto *server = dynamic_cast<const ServerError *>(&e); server && server->message().isEmpty()) {
        if (server->code() == u"busy")
            return QStringLiteral("Сервер занят. Повторите попытку немного позже.");
        if (server->code() == u"transaction-lost")
            return QStringLiteral("Сервер отменил транзакцию: изменения не сохранены. Повторите сохранение.");
        if (server->code() == u"throttled")
            return QStringLiteral("Вход временно замедлен после неудачных попыток. Повторите немного позже.");
    }
    const auto *error = dynamic_cast<const Error *>(&e);
    return error ? error->message() : QString::fromLocal8Bit(e.what());
}

namespace {

// Asks to connect again until the session is back, the user declines or gives up the password.
void offerReconnect(Session &session, QString cause)
{
    while (ask(lostConnectionQuestion(cause))) {
        try {
            session.reconnect();
            return;
        } catch (const std::exception &e) {
            const auto *error = dynamic_cast<const Error *>(&e);
            // The text of the failed attempt becomes the cause shown in the next question.
            cause = error ? error->message() : QString::fromLocal8Bit(e.what());
        }
    }
}

} // namespace

void showException(const std::exception &e)
{
    const QString text = errorText(e);
    // runGuarded is noexcept, so an exception escaping from here would end the program; the whole
    // handler is wrapped for that reason.
    try {
        if (Session *session = CurrentSession(); session && session->connectionLost()) {
            offerReconnect(*session, text);
            return;
        }
        showErrorBox(text, appTitle());
    } catch (...) {
        // A failing message box must not take the handler down with it.
    }
}

void showUnknownException()
{
    try {
        showErrorBox(QStringLiteral("Неизвестная ошибка"), appTitle());
    } catch (...) {}
}

void connectCommand(QAction *action, std::function<void()> command)
{
    // The action is the connection's context, so the connection ends with it; the lambda owns the
    // moved command.
    QObject::connect(action, &QAction::triggered, action, [command = std::move(command)] { runGuarded(command); });
}

void connectCommand(QAbstractButton *button, std::function<void()> command)
{
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [command = std::move(command)] { runGuarded(command); });
}

} // namespace vl
