#include "errorhandler.h"

#include "connectionrules.h"
#include "messageservice.h"
#include "session.h"

#include "value.h"

#include <QAbstractButton>
#include <QAction>

namespace vl {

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
            cause = error ? error->message() : QString::fromLocal8Bit(e.what());
        }
    }
}

} // namespace

void showException(const std::exception &e)
{
    const auto *error = dynamic_cast<const Error *>(&e);
    const QString text = error ? error->message() : QString::fromLocal8Bit(e.what());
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
    QObject::connect(action, &QAction::triggered, action, [command = std::move(command)] { runGuarded(command); });
}

void connectCommand(QAbstractButton *button, std::function<void()> command)
{
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [command = std::move(command)] { runGuarded(command); });
}

} // namespace vl
