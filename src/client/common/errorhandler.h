#pragma once

#include <exception>
#include <functional>
#include <utility>

class QAction;
class QString;
class QAbstractButton;

namespace vl {

// The text the user sees for an error: the server's own message, or for the codes that say
// "try again" (busy, transaction-lost, throttled) a clear default when the server sent none.
QString errorText(const std::exception &e);

// The application's default error handler: the error's message in a box titled with the
// application title, with the error icon. The command that raised it is abandoned.
void showException(const std::exception &e);
void showUnknownException();

// Runs one command; an error it raises goes to the default handler. Returns whether it ran
// to the end.
template <class F>
bool runGuarded(F &&command) noexcept
{
    try {
        std::forward<F>(command)();
        return true;
    } catch (const std::exception &e) {
        showException(e);
    } catch (...) {
        showUnknownException();
    }
    return false;
}

// Connects an action or a button to a command run under the default handler.
void connectCommand(QAction *action, std::function<void()> command);
void connectCommand(QAbstractButton *button, std::function<void()> command);

} // namespace vl
