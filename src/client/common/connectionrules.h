#pragma once

#include "messageservice.h"

#include <QString>

namespace vl {

// What a rights query that failed means. A query that could not reach the server is never a
// refusal: the error is the connection's.
enum class RightsQueryFailure {
    Refuse,         // the right counts as missing
    Report,         // the service user sees the failure ("Ошибка при чтении прав - ...")
    ConnectionLost, // the connection's error goes on to the caller
};
RightsQueryFailure rightsQueryFailure(bool connectionLost, bool serviceUser);

// The question shown instead of an error once the connection is lost: the cause, and whether to
// connect again ("Да", the default).
MessageRequest lostConnectionQuestion(const QString &cause);

} // namespace vl
