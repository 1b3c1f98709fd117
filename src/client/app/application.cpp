#include "application.h"

#include "common/errorhandler.h"
#include "common/messageservice.h"

namespace vl {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(appTitle());
    setOrganizationName(QStringLiteral("Dunmere"));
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
    return false;
}

} // namespace vl
