/*
 * Sets up the application object and catches exceptions thrown while events are delivered, showing
 * them instead of letting them end the program.
 */
#include "application.h"

#include "common/errorhandler.h"
#include "common/messageservice.h"

#include <QStyle>

namespace vl {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(appTitle());
    setOrganizationName(QStringLiteral("Dunmere"));
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showException(e);
    } catch (...) {
        showUnknownException();
    }
    // An event whose handler threw counts as not handled.
    return false;
}

} // namespace vl
