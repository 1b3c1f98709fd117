/*
 * Maps a failed rights query to the way it is handled, with a lost connection taking precedence
 * over the kind of user. It also builds the reconnect question that is shown once the connection
 * is gone.
 */
#include "connectionrules.h"

namespace vl {

RightsQueryFailure rightsQueryFailure(bool connectionLost, bool serviceUser)
{
    if (connectionLost)
        return RightsQueryFailure::ConnectionLost;
    return serviceUser ? RightsQueryFailure::Report : RightsQueryFailure::Refuse;
}

MessageRequest lostConnectionQuestion(const QString &cause)
{
    QString text = QStringLiteral("Соединение с сервером потеряно.");
    if (!cause.isEmpty())
        text += QStringLiteral("\n") + cause;
    text += QStringLiteral("\n\nПодключиться к серверу заново?");
    return yesNoQuestion(text, appTitle(), QMessageBox::Warning, QMessageBox::Yes);
}

} // namespace vl
