#include "duration.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return DateTime::fromParts(year, month, day, hour, minute, second, ms);
}

} // namespace

// Typed hours become durations and read back as the same hours and as hours:minutes.
TEST(Duration, HoursAndHoursMinutes)
{
    struct Case {
        double hours;
        DateTime value;
        const char *text;
    };
    const Case cases[] = {
        {0, at(1899, 12, 30), "00:00"},
        {1.5, at(1899, 12, 30, 1, 30), "01:30"},
        {0.25, at(1899, 12, 30, 0, 15), "00:15"},
        {23.75, at(1899, 12, 30, 23, 45), "23:45"},
        {24, at(1899, 12, 31), "1 00:00"},
        {26, at(1899, 12, 31, 2), "1 02:00"},
        {50.5, at(1900, 1, 1, 2, 30), "2 02:30"},
        {1.0 / 3, at(1899, 12, 30, 0, 20), "00:20"},
        {839.5, at(1900, 2, 2, 23, 30), "34 23:30"},
    };
    for (const Case &c : cases) {
        const DateTime d = duration::fromHours(c.hours);
        EXPECT_EQ(d, c.value) << c.hours;
        EXPECT_DOUBLE_EQ(duration::hours(d), c.hours) << c.hours;
        EXPECT_EQ(duration::text(d), QString::fromLatin1(c.text)) << c.hours;
    }
    // Minutes are rounded to the nearest, never cut: 1.33 hours are 79.8 minutes.
    EXPECT_EQ(duration::text(duration::fromHours(1.33)), QStringLiteral("01:20"));
    EXPECT_EQ(duration::text(duration::fromHours(23.999)), QStringLiteral("1 00:00"));
    EXPECT_EQ(duration::text(Value::null()), QString());
    EXPECT_FALSE(duration::hours(Value::null()).has_value());
    EXPECT_DOUBLE_EQ(*duration::hours(Value(duration::fromHours(2))), 2);
}

// A value of 35 whole days or more is a calendar date: only its time of day counts.
TEST(Duration, CalendarDatesCountOnlyTheirTimeOfDay)
{
    struct Case {
        DateTime value;
        double hours;
    };
    const Case cases[] = {
        {at(1900, 2, 2, 23), 34 * 24 + 23}, // day 34: still a duration
        {at(1900, 2, 3, 1), 1},             // day 35
        {at(1900, 2, 8, 2), 2},             // 40 days and 2 hours count as 2 hours
        {at(2026, 3, 15, 10, 30), 10.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(duration::hours(c.value), c.hours) << c.value.toIso().toStdString();
    EXPECT_EQ(duration::wholeDays(at(1900, 2, 8, 2)), 40);
}

// Sums of rows run across midnight and past a day; the difference of two times of day can be
// negative.
TEST(Duration, SumsAndDifferences)
{
    struct Case {
        QList<double> rows; // hours
        const char *sum;
    };
    const Case cases[] = {
        {{23.5, 1}, "1 00:30"}, {{12, 12}, "1 00:00"},      {{8.25, 8.25, 8.25, 8.25}, "1 09:00"},
        {{0.75, 0.5}, "01:15"}, {{30, 30, 0.5}, "2 12:30"},
    };
    for (const Case &c : cases) {
        double total = 0;
        for (double h : c.rows)
            total += duration::hours(duration::fromHours(h));
        EXPECT_EQ(duration::text(duration::fromHours(total)), QString::fromLatin1(c.sum));
    }

    const DateTime diff = duration::timeOfDayDifference(duration::fromHours(26), duration::fromHours(1.5));
    EXPECT_DOUBLE_EQ(duration::hours(diff), 0.5) << "only the times of day: 02:00 less 01:30";
    const DateTime back = duration::timeOfDayDifference(duration::fromHours(1), duration::fromHours(3.25));
    EXPECT_DOUBLE_EQ(duration::hours(back), -2.25);
    EXPECT_EQ(duration::text(back), QStringLiteral("-02:15"));

    EXPECT_TRUE(duration::isZero(duration::fromHours(0)));
    EXPECT_FALSE(duration::isZero(duration::fromHours(24))) << "a whole day is not 00:00";
}
