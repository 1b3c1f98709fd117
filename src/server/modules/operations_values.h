// Client values as the operation methods accept them.
#pragma once

#include "registry.h"

namespace vl::server::operations {

// A number, or Null for Empty and Null. Texts, Booleans and values that are not finite or are
// beyond any amount this system keeps are refused (MethodFailed naming the field).
Value optionalNumber(const Value &v, const QString &label);
// A Boolean: Empty and Null are false; numbers are true when not zero.
bool flag(const Value &v, const QString &label);
// A text that fits the column, as given; Null for Empty, Null and text of blanks only.
Value optionalText(const Value &v, int maxLength, const QString &label);
// A date-time or Null.
Value optionalDate(const Value &v, const QString &label);

} // namespace vl::server::operations
