/*
 * Tests the number, date and value conversions with tables of inputs and expected results. By
 * default a comma is the decimal sign and a no-break space separates digit groups. Each table test
 * loops over its cases, checks each result with an exact equality, and puts the failing input into
 * the message. After the loop it tries a few calls with explicit separators or special values such
 * as NaN and infinity.
 */
#include "convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vl;

namespace {
// The group separator expected in "#,##0" outputs when no separator argument is passed.
const QChar nbsp(0x00A0);

// Builds the expected QString from a UTF-16 literal, so expectations that contain Cyrillic compare
// exactly.
QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}
} // namespace

TEST(RoundHalfAway, TwoDecimalsAndTies)
{
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    // Results are compared with == against doubles, so each expected value must be the nearest
    // double to its decimal. Ties go away from zero for either sign: 2.5 at 0 decimals gives 3,
    // and -2.5 gives -3. A value that is already exact, such as 7 or 1e300, comes back unchanged.
    const Case cases[] = {
        {2.3456, 2, 2.35},
        {-2.3456, 2, -2.35},
        {2.3, 2, 2.3},
        {-2.3, 2, -2.3},
        {2.344, 2, 2.34},
        {-2.344, 2, -2.34},
        {0.005, 2, 0.01},
        {-0.005, 2, -0.01},
        // Ties whose scaled value is stored just below .5: the plain truncation rule gives
        // 1.00 for 1.005 (1.005 * 100 + 0.5 = 100.99999999999999).
        {1.005, 2, 1.01},
        {-1.005, 2, -1.01},
        {2.675, 2, 2.68},
        {1.2345, 3, 1.235},
        {1.00499, 2, 1.0},
        {2.5, 0, 3.0},
        {-2.5, 0, -3.0},
        {0.49999, 0, 0.0},
        {123456789.125, 2, 123456789.13},
        {7, 2, 7.0},
        {1e300, 2, 1e300},
    };
    for (const Case &c : cases)
        EXPECT_EQ(roundHalfAway(c.value, c.decimals), c.expected) << c.value << " @" << c.decimals;

    // Never a negative zero, which would be shown as "-0".
    EXPECT_FALSE(std::signbit(roundHalfAway(-0.004, 2)));
    EXPECT_FALSE(std::signbit(roundHalfAway(0.0, 2)));
    // NaN passes through instead of becoming a number.
    EXPECT_TRUE(std::isnan(roundHalfAway(std::numeric_limits<double>::quiet_NaN(), 2)));
}

TEST(FormatFloat, FormatsOfGridsAndMessages)
{
    struct Case {
        double value;
        const char16_t *format;
        QString expected;
    };
    // "0.##" drops trailing zeros and the separator (7 gives "7"), while "0.00" keeps both
    // decimals. A "#" before the point drops the leading zero, so 0.5 gives ",5". Text in single
    // quotes is copied as it stands. With ';' sections, -5 takes the second section in brackets,
    // and 0.001, which rounds to zero, takes the third. A negative that rounds to zero loses its
    // sign: -0.001 gives "0,00". An empty format shows 2.5 as "2,5".
    const Case cases[] = {
        {7, u"0.##", s(u"7")},
        {2.5, u"0.##", s(u"2,5")},
        {2.345, u"0.##", s(u"2,35")},
        {2.3449, u"0.##", s(u"2,34")},
        {-2.345, u"0.##", s(u"-2,35")},
        {1.005, u"0.##", s(u"1,01")},
        {-0.004, u"0.##", s(u"0")},
        {0, u"0.##", s(u"0")},
        {0.1 + 0.2, u"0.##", s(u"0,3")},
        {2, u"0.00", s(u"2,00")},
        {0.125, u"0.00", s(u"0,13")},
        {-0.001, u"0.00", s(u"0,00")},
        {1234567.891, u"#,##0.00", s(u"1") + nbsp + s(u"234") + nbsp + s(u"567,89")},
        {-1234.5, u"#,##0.00", s(u"-1") + nbsp + s(u"234,50")},
        {12, u"#,##0.00", s(u"12,00")},
        {0.5, u"#,##0.00", s(u"0,50")},
        {999.999, u"#,##0.00", s(u"1") + nbsp + s(u"000,00")},
        {1234.5, u"#,##0.##", s(u"1") + nbsp + s(u"234,5")},
        {1000, u"#,##0.##", s(u"1") + nbsp + s(u"000")},
        {2.5, u"0", s(u"3")},
        {-2.5, u"0", s(u"-3")},
        {1234.4, u"0", s(u"1234")},
        {0.5, u"#.##", s(u",5")},
        {5, u"000", s(u"005")},
        {5, u"0.00 'руб.'", s(u"5,00 руб.")},
        {-5, u"0.00;(0.00);'ноль'", s(u"(5,00)")},
        {0.001, u"0.00;(0.00);'ноль'", s(u"ноль")},
        {5, u"0.00;(0.00);'ноль'", s(u"5,00")},
        {1e15, u"0.00", s(u"1000000000000000,00")},
        {2.5, u"", s(u"2,5")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(c.value, c.format), c.expected)
            << c.value << " " << QString::fromUtf16(c.format).toStdString();

    // The third argument is the decimal sign and the fourth the group separator: 1234.5 with '.'
    // and ',' gives "1,234.50".
    EXPECT_EQ(formatFloat(1234.5, u"#,##0.00", u'.', u','), s(u"1,234.50"));
    EXPECT_EQ(formatFloat(1234.5, u"#,##0.00", u',', u' '), s(u"1 234,50"));
    // Infinity gives the text INF rather than digits.
    EXPECT_EQ(formatFloat(std::numeric_limits<double>::infinity(), u"0.00"), s(u"INF"));
}

TEST(FloatToText, FifteenDigitsWithTheLocaleSeparator)
{
    struct Case {
        double value;
        QString expected;
    };
    // Results are rounded to 15 significant digits, so 10 - 0.005 prints as 9,995 and 0.1 + 0.2 as
    // 0,3. Trailing zeros are dropped. Exponent form starts at 1E-6, while 0.00001 stays plain. A
    // 16-digit integer is rounded to 15 digits and shown as E15.
    const Case cases[] = {
        {10 - 0.005, s(u"9,995")},
        {10 + 0.005, s(u"10,005")},
        {-0.005, s(u"-0,005")},
        {0.1 + 0.2, s(u"0,3")},
        {100, s(u"100")},
        {0, s(u"0")},
        {0.00001, s(u"0,00001")},
        {0.000001, s(u"1E-6")},
        {-1.5e20, s(u"-1,5E20")},
        {123456789012345.0, s(u"123456789012345")},
        {1234567890123456.0, s(u"1,23456789012346E15")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(floatToText(c.value), c.expected) << c.value;
    // The second argument chooses the decimal sign of the output.
    EXPECT_EQ(floatToText(9.995, u'.'), s(u"9.995"));
}

TEST(TextToFloat, EitherSeparatorBlanksAndGarbage)
{
    struct Case {
        const char16_t *text;
        double expected;
    };
    // Each case runs once with ',' and once with '.' as separator, so either sign is taken as the
    // decimal point. Inner spaces and no-break spaces count as group separators, and outer blanks
    // are trimmed. Blank text, text not fully consumed, mixed signs such as "1.234,5", inf, nan, a
    // lone sign and an overflowing "1e999" all give 0.
    const Case cases[] = {
        {u"", 0},
        {u"   ", 0},
        {u"12,5", 12.5},
        {u"12.5", 12.5},
        {u"1 234,5", 1234.5},
        {u"1 234.5", 1234.5},
        {u"1\u00A0234,5", 1234.5},
        {u" -3,5 ", -3.5},
        {u"+2", 2},
        {u"1e3", 1000},
        {u"1,5E-1", 0.15},
        {u"abc", 0},
        {u"12abc", 0},
        {u"1.234,5", 0},
        {u"inf", 0},
        {u"nan", 0},
        {u",", 0},
        {u"-", 0},
        {u"5,", 5},
        {u",5", 0.5},
        {u"1e", 0},
        {u"1e999", 0},
    };
    for (const QChar sep : {QChar(u','), QChar(u'.')}) {
        for (const Case &c : cases)
            EXPECT_EQ(textToFloat(c.text, sep), c.expected)
                << QString::fromUtf16(c.text).toStdString() << " sep " << char(sep.unicode());
    }
    // Another separator takes neither sign.
    EXPECT_EQ(textToFloat(u"12,5", u'\''), 0);
    // With an apostrophe as the separator, the comma stops counting as a decimal sign and the
    // apostrophe takes its place.
    EXPECT_EQ(textToFloat(u"12'5", u'\''), 12.5);

    // textToFloatKeepBlanks trims the outer blanks but fails on an inner space, so "1 234,5" gives
    // 0.
    EXPECT_EQ(textToFloatKeepBlanks(u" 12,5 ", u'.'), 12.5);
    EXPECT_EQ(textToFloatKeepBlanks(u"1 234,5", u','), 0);
    EXPECT_EQ(textToFloatKeepBlanks(u"", u','), 0);
    // When its third argument is true, parseFloatText returns an empty optional for blank text.
    // "0" still gives 0, which keeps blank apart from zero.
    EXPECT_FALSE(parseFloatText(u"  ", u',', true).has_value());
    EXPECT_EQ(parseFloatText(u"0", u',', true), 0.0);
}

TEST(ParseDateText, FormsOfDateLiterals)
{
    // Builds the expected optional so EXPECT_EQ compares optionals directly; time parts left out
    // default to 0.
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int sec = 0, int ms = 0) {
        return std::optional<DateTime>(DateTime::fromParts(y, mo, d, h, mi, sec, ms));
    };
    // Accepted forms are d.m.yyyy with one- or two-digit day and month, plus an optional H:mm or
    // H:mm:ss. The ISO form is yyyy-mm-dd with an optional T, fraction and Z, where ".5" seconds
    // means 500 ms. Surrounding blanks are trimmed.
    EXPECT_EQ(parseDateText(u"15.03.2026"), at(2026, 3, 15));
    EXPECT_EQ(parseDateText(u" 5.3.2026 "), at(2026, 3, 5));
    EXPECT_EQ(parseDateText(u"15.03.2026 10:20:00"), at(2026, 3, 15, 10, 20));
    EXPECT_EQ(parseDateText(u"15.03.2026 9:05"), at(2026, 3, 15, 9, 5));
    EXPECT_EQ(parseDateText(u"2026-03-15"), at(2026, 3, 15));
    EXPECT_EQ(parseDateText(u"2026-03-15 23:59:59.999"), at(2026, 3, 15, 23, 59, 59, 999));
    EXPECT_EQ(parseDateText(u"2026-03-15T10:20:30.5Z"), at(2026, 3, 15, 10, 20, 30, 500));
    EXPECT_EQ(parseDateText(u"29.02.2024"), at(2024, 2, 29));

    // Rejected: impossible days, month 13, a two-digit year, hour 24, minute 60, trailing
    // characters, slashes, an hour without minutes and a three-digit day.
    for (const char16_t *bad :
         {u"", u"abc", u"31.02.2026", u"15.13.2026", u"15.03.26", u"15.03.2026 24:00", u"15.03.2026 10:60",
          u"15.03.2026x", u"2026-3-15T", u"15/03/2026", u"15.03.2026 10", u"123.03.2026"})
        EXPECT_FALSE(parseDateText(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(DayBound, StartAndEndOfTheDay)
{
    // With true, dayBound gives the last millisecond of the day; with false, it gives midnight,
    // and a moment already at midnight stays as it is.
    const DateTime moment = DateTime::fromParts(2026, 3, 15, 10, 20);
    EXPECT_EQ(dayBound(moment, true), DateTime::fromParts(2026, 3, 15, 23, 59, 59, 999));
    EXPECT_EQ(dayBound(moment, false), DateTime::fromParts(2026, 3, 15));
    EXPECT_EQ(dayBound(DateTime::fromParts(2026, 3, 15), false), DateTime::fromParts(2026, 3, 15));
    // Before 1970 the stored milliseconds are negative.
    EXPECT_EQ(dayBound(DateTime::fromParts(1899, 12, 30, 12), false), DateTime::fromParts(1899, 12, 30));
    EXPECT_EQ(dayBound(DateTime::fromParts(1899, 12, 30, 12), true),
              DateTime::fromParts(1899, 12, 30, 23, 59, 59, 999));
}

TEST(NullToZero, NullEmptyAndConversions)
{
    // Null and Empty both give 0, true gives 1, and text is parsed with the comma rule, so text
    // that does not parse gives 0.
    EXPECT_EQ(nullToZero(Value::null()), 0);
    EXPECT_EQ(nullToZero(Value()), 0);
    EXPECT_EQ(nullToZero(Value(5)), 5);
    EXPECT_EQ(nullToZero(Value(2.5)), 2.5);
    EXPECT_EQ(nullToZero(Value(true)), 1);
    EXPECT_EQ(nullToZero(Value(QStringLiteral("2,5"))), 2.5);
    EXPECT_EQ(nullToZero(Value(QStringLiteral("abc"))), 0);
}

TEST(DescribeValue, KindsOfValues)
{
    // With the second argument true, texts, booleans, dates and the no-value text are wrapped in
    // double quotes, but numbers never are. Blank text is described like Null. Text is trimmed,
    // numbers follow the format, and a date at midnight shows only the date.
    const QString q = QStringLiteral("\"");
    EXPECT_EQ(describeValue(Value::null(), true, u"0.##"), q + s(u"не задано") + q);
    EXPECT_EQ(describeValue(Value(), false, u"0.##"), s(u"не задано"));
    EXPECT_EQ(describeValue(Value(s(u"   ")), true, u"0.##"), q + s(u"не задано") + q);
    EXPECT_EQ(describeValue(Value(true), true, u"0.##"), q + s(u"Да") + q);
    EXPECT_EQ(describeValue(Value(false), false, u"0.##"), s(u"Нет"));
    EXPECT_EQ(describeValue(Value(7), true, u"0.##"), s(u"7"));
    EXPECT_EQ(describeValue(Value(2.345), true, u"0.##"), s(u"2,35"));
    EXPECT_EQ(describeValue(Value(DateTime::fromParts(2026, 3, 15)), true, u"0.##"), q + s(u"15.03.2026") + q);
    EXPECT_EQ(describeValue(Value(DateTime::fromParts(2026, 3, 15, 10, 20)), false, u"0.##"),
              s(u"15.03.2026 10:20:00"));
    EXPECT_EQ(describeValue(Value(s(u" Склад 1 ")), true, u"0.##"), q + s(u"Склад 1") + q);
}

TEST(DescribeChange, LinesForChangedValuesOnly)
{
    // describeChange compares both values as trimmed display texts, case-sensitively. It adds a
    // line and returns true only when they differ. The fifth argument false drops the values and
    // keeps only the prefix and the field name. The format applies to both numbers, so 2.5 under
    // "0.00" shows as 2,50.
    QStringList list;
    // Equal trimmed texts add nothing, whatever the kinds.
    EXPECT_FALSE(describeChange(Value(5), Value(s(u"5")), s(u"Кол-во"), list, true, u"0.##"));
    EXPECT_FALSE(describeChange(Value(s(u" a ")), Value(s(u"a")), s(u"Имя"), list, true, u"0.##"));
    EXPECT_FALSE(describeChange(Value::null(), Value(s(u"")), s(u"Имя"), list, true, u"0.##"));
    EXPECT_FALSE(describeChange(Value::null(), Value(), s(u"Имя"), list, true, u"0.##"));
    EXPECT_FALSE(describeChange(Value(0.1 + 0.2), Value(0.3), s(u"Цена"), list, true, u"0.##"));
    EXPECT_TRUE(list.isEmpty());

    EXPECT_TRUE(describeChange(Value::null(), Value(7), s(u"Кол-во"), list, true, u"0.##"));
    EXPECT_TRUE(describeChange(Value::null(), Value(7), s(u"Кол-во"), list, false, u"0.##"));
    EXPECT_TRUE(describeChange(Value(true), Value(false), s(u"Флаг"), list, true, u"0.##"));
    EXPECT_TRUE(describeChange(Value(s(u"abc")), Value(s(u"ABC")), s(u"Имя"), list, true, u"0.##"));
    EXPECT_TRUE(describeChange(Value(2.5), Value(2.345), s(u"Цена"), list, true, u"0.00"));
    // Lines are appended in call order, one for each call that returned true.
    EXPECT_EQ(list, QStringList({s(u"изменено Кол-во: \"не задано\" -> 7"), s(u"изменено Кол-во"),
                                 s(u"изменено Флаг: \"Да\" -> \"Нет\""), s(u"изменено Имя: \"abc\" -> \"ABC\""),
                                 s(u"изменено Цена: 2,50 -> 2,35")}));
}
