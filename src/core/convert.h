#pragma once

#include "value.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vl {

// Separators of the Russian locale the client is written for. The thousands separator is the
// non-breaking space (U+00A0): it is what the Russian regional settings use, and it keeps a number
// from being wrapped across lines in grids and message boxes.
inline constexpr QChar kDecimalComma = u',';
inline constexpr QChar kThousandsNbsp = QChar(0x00A0);

// Rounds half away from zero to `decimals` places: trunc(r * 10^d + 0.5) / 10^d, with - 0.5 when r
// is not greater than 0. The sum gets a guard of a few units in the last place before truncation,
// because the scaled value of a decimal tie is often stored just below it (1.005 * 100 is
// 100.49999999999999) and would otherwise round down; values that are not within that guard of a
// tie are unaffected. Never returns -0. NaN and infinities come back unchanged, and so do values too
// large to carry `decimals` places.
double roundHalfAway(double value, int decimals);

// Formats like the number formats of the grids and messages: "0", "0.##", "0.00", "#,##0.00",
// "#,##0.##" and their kind. '0' is a digit always shown, '#' a digit shown when significant, '.'
// the decimal point, ',' in the integer part turns on thousands grouping. Text in quotes and other
// characters before or after the digits are copied as they are; up to three sections separated by
// ';' give the formats of positive, negative and zero values. An empty format gives the general
// form (15 significant digits). The value is rounded half away from zero at the shown decimals; a
// value that rounds to zero is shown without a minus sign.
QString formatFloat(double value, QStringView format, QChar decimalSeparator = kDecimalComma,
                    QChar thousandsSeparator = kThousandsNbsp);

// A number as the locale writes a floating-point number: 15 significant digits, no grouping,
// the given decimal separator ("9,995", "-0,005", "1E-5"). The filter panel writes its values so.
QString floatToText(double value, QChar decimalSeparator = kDecimalComma);

// The decimal separator of the user's locale.
QChar systemDecimalSeparator();

// Text typed as a number: trimmed, every blank removed (space, non-breaking space, tab); when the
// decimal separator is "," or ".", the other sign is taken as it too; an empty or unconvertible
// text gives 0. So "1 234,5" and "1 234.5" give the same number under either separator.
double textToFloat(QStringView text, QChar decimalSeparator);
// The same, except that blanks inside the text are kept, so "1 234" does not convert and gives 0.
double textToFloatKeepBlanks(QStringView text, QChar decimalSeparator);
// The strict form under both: nullopt when the text does not convert (empty included).
std::optional<double> parseFloatText(QStringView text, QChar decimalSeparator, bool removeBlanks);

// A date or date-time typed or written as text: "15.03.2026", "15.03.2026 10:20", "15.03.2026
// 10:20:00", "2026-03-15", "2026-03-15 10:20:00", "2026-03-15T10:20:00.123Z" (surrounding blanks
// allowed, one or two digits for day, month and hour). nullopt when it is not a valid date.
std::optional<DateTime> parseDateText(QStringView text);

// 0 for Null or Empty, otherwise the value as a number (0 when it does not convert).
double nullToZero(const Value &value);

// The day of `moment` at 00:00:00.000, or at 23:59:59.999 when `end` is true.
DateTime dayBound(DateTime moment, bool end);

// How a value is shown in a change description: "не задано" for Null, Empty or a blank text,
// "Да"/"Нет" for a Boolean, a number formatted with `numberFormat` and never quoted, anything else
// (dates included) as its trimmed text. With `quoted`, everything but numbers is put in double quotes.
QString describeValue(const Value &value, bool quoted, QStringView numberFormat);

// Adds one line to `list` when the trimmed texts of the two values differ: "изменено " + caption +
// ": " + old + " -> " + new (both described quoted) when `detailed`, otherwise "изменено " + caption.
// Returns whether a line was added.
bool describeChange(const Value &oldV, const Value &newV, const QString &caption, QStringList &list, bool detailed,
                    QStringView numberFormat);

} // namespace vl
