/*
 * Converts between hours and the date-time form of a duration, whose milliseconds count from the
 * 1899-12-30 epoch in kZeroMs. Each helper first subtracts that epoch through sinceZero and then
 * works on signed milliseconds, so no step goes through fractions of a day.
 */
#include "duration.h"

#include <cmath>

namespace vl::duration {

namespace {

constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kMsPerHour = 3600000;
constexpr qint64 kMsPerMinute = 60000;

// 1899-12-30 00:00, day 0 of a duration.
const qint64 kZeroMs = DateTime::fromParts(1899, 12, 30).ms;

qint64 sinceZero(const DateTime &d)
{
    return d.ms - kZeroMs;
}

} // namespace

DateTime fromHours(double hours)
{
    // Rounds to the nearest millisecond: 1.5 hours gives 5,400,000 ms past day 0, that is
    // 1899-12-30 01:30.
    return DateTime{kZeroMs + qint64(std::llround(hours * double(kMsPerHour)))};
}

qint64 wholeDays(const DateTime &d)
{
    return sinceZero(d) / kMsPerDay; // toward zero
}

qint64 timeOfDayMs(const DateTime &d)
{
    return sinceZero(d) % kMsPerDay; // negative for a negative duration, as its days are
}

double hours(const DateTime &d)
{
    // At kCalendarDays whole days or more the date part is dropped: 40 days and 2 hours gives 2.0.
    const qint64 ms = wholeDays(d) < kCalendarDays ? sinceZero(d) : timeOfDayMs(d);
    return double(ms) / double(kMsPerHour);
}

std::optional<double> hours(const Value &v)
{
    if (v.type() != ValueType::DateTime)
        return std::nullopt;
    return hours(v.toDateTime());
}

bool isZero(const DateTime &d)
{
    return d.ms == kZeroMs;
}

DateTime timeOfDayDifference(const DateTime &plan, const DateTime &fact)
{
    return DateTime{kZeroMs + timeOfDayMs(plan) - timeOfDayMs(fact)};
}

QString text(const DateTime &d)
{
    // Rounds half away from zero: -90,000 ms becomes (-90,000 - 30,000) / 60,000 = -2 minutes,
    // shown as "-00:02".
    const qint64 minutes = (sinceZero(d) + (sinceZero(d) < 0 ? -kMsPerMinute : kMsPerMinute) / 2) / kMsPerMinute;
    const qint64 total = std::abs(minutes);
    const qint64 days = total / (24 * 60);
    const QString time =
        QStringLiteral("%1:%2").arg(total / 60 % 24, 2, 10, QChar(u'0')).arg(total % 60, 2, 10, QChar(u'0'));
    const QString sign = minutes < 0 ? QStringLiteral("-") : QString();
    return days ? sign + QString::number(days) + u' ' + time : sign + time;
}

QString text(const Value &v)
{
    return v.type() == ValueType::DateTime ? text(v.toDateTime()) : QString();
}

} // namespace vl::duration
