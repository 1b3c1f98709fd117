#pragma once

// Work time of order costing travels as a date-time: the whole days since 1899-12-30 count days,
// the time of day is the part of a day (a duration of 26 hours is 1899-12-31 02:00). Everything
// here counts in whole milliseconds of that value, never in fractions of a day, so that 1.5 hours
// stay 01:30 exactly.

#include "value.h"

#include <QString>

#include <optional>

namespace vl::duration {

// From this many whole days on, a value is taken as a calendar date: only its time of day counts.
inline constexpr qint64 kCalendarDays = 35;

DateTime fromHours(double hours);

// The hours of a duration: the time of day, plus the whole days when there are fewer than
// kCalendarDays of them.
double hours(const DateTime &d);
// The same for a value; nullopt for Null or Empty, and for a value that is not a date-time.
std::optional<double> hours(const Value &v);

// Whole days (toward zero) and the time of day in ms (both negative for a negative duration).
qint64 wholeDays(const DateTime &d);
qint64 timeOfDayMs(const DateTime &d);

// No time at all (00:00 of day 0).
bool isZero(const DateTime &d);

// The time of day of `plan` less that of `fact`, as a duration (negative ones fall before day 0).
DateTime timeOfDayDifference(const DateTime &plan, const DateTime &fact);

// "02:30", or "1 02:30" with whole days in front; minutes rounded to the nearest.
QString text(const DateTime &d);
// The same for a value; "" for Null or Empty.
QString text(const Value &v);

} // namespace vl::duration
