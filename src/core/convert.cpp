/*
 * Turns numbers, dates and values into text and back: formatFloat applies a format of up to three
 * ';'-separated sections, floatToText writes the general 15-digit form, parseFloatText and
 * parseDateText read typed text, and roundHalfAway supplies the rounding that formatting relies
 * on. formatFloat runs splitSections on the format, parseSection on the section it needs and
 * roundHalfAway on the value, then formatMagnitude, which calls groupThousands, builds the digits;
 * a single blank section goes to floatToText instead. Number parsing maps each character into an
 * ASCII buffer, checks its shape by hand and converts it with std::from_chars. describeChange
 * writes change lines through describeValue, which formats numbers with formatFloat.
 */
#include "convert.h"

#include <QDate>
#include <QLocale>
#include <QVarLengthArray>

#include <cfloat>
#include <charconv>
#include <cmath>

namespace vl {

namespace {

// Milliseconds in one day; dayBound works on DateTime::ms, a count of milliseconds.
constexpr qint64 kMsPerDay = 86400000;

// 10^n by repeated multiplication, and 1 for n of 0 or less; each product stays exact as long as
// 10^n itself is exact in a double, which holds up to n = 22.
double pow10(int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// One section of a number format, split into what the formatter needs.
struct FormatSection {
    // Literal text met before the first digit placeholder; every literal after it goes to suffix,
    // even text between placeholders.
    QString prefix;
    QString suffix;
    // Integer digits always shown, counted from the first '0' on: "#0#" gives 2 and "##" gives 0.
    int minIntDigits = 0;
    // Position of the last '0' after the point: "0.#0" gives 2, so trailing zeros are cut no
    // further than that.
    int minDecimals = 0;
    // Count of all placeholders after the point, '0' or '#'; the value is rounded to this many
    // places.
    int maxDecimals = 0;
    bool grouping = false;
    // False for a section of literal text only, which then prints no digits at all.
    bool hasDigits = false;
};

// Reads one section left to right. For "#,##0.0#": the '#'s before the '0' add no integer digit,
// ',' turns on grouping, '0' gives minIntDigits 1, '.' starts the decimals, the next '0' gives
// minDecimals 1 and the last '#' makes maxDecimals 2.
FormatSection parseSection(QStringView f)
{
    FormatSection s;
    bool afterPoint = false;
    bool seenDigit = false;
    int decimalPlaces = 0;
    auto literal = [&](QChar c) { (seenDigit ? s.suffix : s.prefix).append(c); };
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        // Quoted text is copied without its quotes, and an unclosed quote runs to the end; leaving
        // i on the closing quote lets the loop's increment step past it.
        if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < f.size() && f[j] != c)
                literal(f[j++]);
            i = j;
        } else if (c == u'0' || c == u'#') {
            seenDigit = true;
            s.hasDigits = true;
            if (afterPoint) {
                ++decimalPlaces;
                if (c == u'0')
                    s.minDecimals = decimalPlaces;
            } else if (c == u'0' || s.minIntDigits > 0) {
                // Once a '0' is seen, every later integer placeholder is a shown digit too.
                ++s.minIntDigits;
            }
        } else if (c == u'.' && !afterPoint && s.suffix.isEmpty()) {
            // Only the first '.' seen before any suffix text is the point; a second '.', or one
            // after literal suffix text, is copied as a literal. ',' follows the same rule and is
            // a literal after the point.
            afterPoint = true;
        } else if (c == u',' && !afterPoint && s.suffix.isEmpty()) {
            s.grouping = true;
        } else {
            literal(c);
        }
    }
    s.maxDecimals = decimalPlaces;
    return s;
}

// Splits at ';' outside quotes.
QList<QStringView> splitSections(QStringView format)
{
    QList<QStringView> out;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            out.append(format.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(format.mid(start));
    return out;
}

// Puts the separator before each digit that leaves a multiple of three digits to its right:
// "1234567" becomes "1 234 567". The input is digits only, with no sign.
QString groupThousands(const QString &digits, QChar separator)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(separator);
        out.append(digits[i]);
    }
    return out;
}

// `magnitude` is not negative and already rounded to the section's decimals.
QString formatMagnitude(double magnitude, const FormatSection &s, QChar decimalSeparator, QChar thousandsSeparator)
{
    // The value was rounded by roundHalfAway beforehand, so this call only writes the digits of
    // that result at maxDecimals places.
    const QString fixed = QString::number(magnitude, 'f', s.maxDecimals);
    const qsizetype point = fixed.indexOf(u'.');
    QString intPart = point < 0 ? fixed : fixed.left(point);
    QString fracPart = point < 0 ? QString() : fixed.mid(point + 1);
    // Optional '#' decimals lose their trailing zeros down to minDecimals: 1.50 under "0.0#" gives
    // "1,5", and 1.00 gives "1,0".
    while (fracPart.size() > s.minDecimals && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    // With no '0' before the point, a zero integer part is dropped: 0.5 under "#.##" gives ",5".
    if (intPart == u"0" && s.minIntDigits == 0)
        intPart.clear();
    // Leading zeros pad up to minIntDigits: 7 under "000" gives "007".
    while (intPart.size() < s.minIntDigits)
        intPart.prepend(u'0');
    if (s.grouping)
        intPart = groupThousands(intPart, thousandsSeparator);
    // The separator appears only when some fraction is left: 2 under "0.##" gives "2".
    if (!fracPart.isEmpty())
        intPart += decimalSeparator + fracPart;
    return intPart;
}

bool isBlank(QChar c)
{
    // QChar::isSpace covers the space, the tab and the non-breaking space that grouping writes.
    return c.isSpace();
}

} // namespace

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // A negative count of places is taken as 0.
    if (decimals < 0)
        decimals = 0;
    const double scale = pow10(decimals);
    const double scaled = value * scale;
    // Past 2^52 a double carries no fraction, so there is nothing to round.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
        return value;
    // Zero takes the '- 0.5' branch; trunc(-0.5) is -0.0, which the last line turns into +0.
    // -0.004 at two places likewise ends as 0.
    double t = value > 0 ? scaled + 0.5 : scaled - 0.5;
    // The guard is about eight units in the last place of t: for 1.005 at two places t is
    // 100.99999999999999, and a guard near 1.8e-13 carries it past 101, so the result is 1.01.
    const double guard = std::fabs(t) * 8 * DBL_EPSILON;
    t = value > 0 ? t + guard : t - guard;
    const double r = std::trunc(t) / scale;
    return r == 0 ? 0.0 : r;
}

QString formatFloat(double value, QStringView format, QChar decimalSeparator, QChar thousandsSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const QList<QStringView> sections = splitSections(format);
    // Only a format that is a single blank section uses the general form; "0;" goes through the
    // sections.
    if (sections.first().trimmed().isEmpty() && sections.size() == 1)
        return floatToText(value, decimalSeparator);

    const FormatSection positive = parseSection(sections.first());
    // The zero test uses the positive section's decimals for every value: under "0.00;(0.00);nil"
    // a value of -0.001 rounds to 0 and gives "nil".
    double rounded = roundHalfAway(value, positive.maxDecimals);
    // An empty third section counts as absent, so the value goes on to the negative or positive
    // section.
    if (rounded == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        const FormatSection zero = parseSection(sections[2]);
        return zero.prefix
               + (zero.hasDigits ? formatMagnitude(0, zero, decimalSeparator, thousandsSeparator) : QString())
               + zero.suffix;
    }
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        // The negative section writes its own sign, if any.
        const FormatSection negative = parseSection(sections[1]);
        // The negative section rounds at its own decimals: -1.5 under "0.00;(0.00)" gives
        // "(1,50)".
        const double magnitude = roundHalfAway(-value, negative.maxDecimals);
        return negative.prefix
               + (negative.hasDigits ? formatMagnitude(magnitude, negative, decimalSeparator, thousandsSeparator)
                                     : QString())
               + negative.suffix;
    }
    // A value that rounded to zero gets no minus sign: -0.004 under "0.00" gives "0,00".
    const QString sign = rounded < 0 ? QStringLiteral("-") : QString();
    if (!positive.hasDigits)
        return sign + positive.prefix + positive.suffix;
    return sign + positive.prefix + formatMagnitude(std::fabs(rounded), positive, decimalSeparator, thousandsSeparator)
           + positive.suffix;
}

QString floatToText(double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");
    // 15 significant digits, as "d.dddddddddddddde±x".
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    // For 1234.5 the text is "1.23450000000000e+03": the mantissa digits become "12345" once
    // trailing zeros go, and the exponent is 3.
    const qsizetype ePos = sci.indexOf(u'e');
    QString digits = sci.left(ePos);
    digits.remove(1, 1); // the point
    const int exponent = sci.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString out = value < 0 ? QStringLiteral("-") : QString();
    // Exponents of 15 and above or below -5 use the E form: 1e15 gives "1E15" and 0.000001 gives
    // "1E-6".
    if (exponent >= 15 || exponent < -5) {
        out += digits.left(1);
        if (digits.size() > 1)
            out += decimalSeparator + digits.mid(1);
        out += u'E' + QString::number(exponent);
        return out;
    }
    if (exponent < 0) {
        // Small numbers get -exponent-1 zeros after the point: 0.005 has exponent -3 and gives
        // "0,005".
        out += u'0' + QString(decimalSeparator) + QString(-exponent - 1, u'0') + digits;
        return out;
    }
    // Every digit belongs to the integer part, so zeros fill up to the exponent: 1200 is "12" with
    // exponent 3 and gives "1200".
    if (digits.size() <= exponent + 1)
        return out + digits + QString(exponent + 1 - digits.size(), u'0');
    // Otherwise the point falls after exponent+1 digits: "12345" with exponent 3 gives "1234,5".
    return out + digits.left(exponent + 1) + decimalSeparator + digits.mid(exponent + 1);
}

QChar systemDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? kDecimalComma : point.front();
}

std::optional<double> parseFloatText(QStringView text, QChar decimalSeparator, bool removeBlanks)
{
    text = text.trimmed();
    QVarLengthArray<char, 64> buf;
    // Each kept character is mapped into the buffer with the decimal separator written as '.', so
    // from_chars sees one fixed syntax; any other character refuses the whole text. "1 234,5"
    // under ',' with blanks removed becomes "1234.5".
    for (const QChar c : text) {
        if (removeBlanks && isBlank(c))
            continue;
        QChar u = c;
        // Either sign typed is taken as the system's decimal separator.
        if (decimalSeparator == u',' && u == u'.')
            u = u',';
        else if (decimalSeparator == u'.' && u == u',')
            u = u'.';
        if (u == decimalSeparator)
            buf.append('.');
        else if ((u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'e' || u == u'E')
            buf.append(char(u.unicode()));
        else
            return std::nullopt;
    }
    // [sign] digits [. digits] [e [sign] digits], with at least one mantissa digit.
    const qsizetype n = buf.size();
    qsizetype i = 0;
    if (i < n && (buf[i] == '+' || buf[i] == '-'))
        ++i;
    const qsizetype numberStart = n > 0 && buf[0] == '+' ? 1 : 0; // from_chars refuses '+'
    int mantissaDigits = 0;
    while (i < n && buf[i] >= '0' && buf[i] <= '9')
        ++i, ++mantissaDigits;
    if (i < n && buf[i] == '.') {
        ++i;
        while (i < n && buf[i] >= '0' && buf[i] <= '9')
            ++i, ++mantissaDigits;
    }
    // Empty text, a lone sign or a lone separator end here with nullopt, as does an exponent
    // without digits such as "1e" below.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < n && (buf[i] == 'e' || buf[i] == 'E')) {
        ++i;
        if (i < n && (buf[i] == '+' || buf[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && buf[i] >= '0' && buf[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    double d = 0;
    const auto res = std::from_chars(buf.data() + numberStart, buf.data() + n, d);
    // Text out of range, such as "1e400", reports result_out_of_range and gives nullopt too.
    if (res.ec != std::errc() || res.ptr != buf.data() + n || !std::isfinite(d))
        return std::nullopt;
    return d;
}

double textToFloat(QStringView text, QChar decimalSeparator)
{
    // Every failure, empty text included, gives 0, the same result as the text "0".
    return parseFloatText(text, decimalSeparator, true).value_or(0.0);
}

double textToFloatKeepBlanks(QStringView text, QChar decimalSeparator)
{
    return parseFloatText(text, decimalSeparator, false).value_or(0.0);
}

std::optional<DateTime> parseDateText(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    const qsizetype n = text.size();
    // Reads between minDigits and maxDigits digits and fails when a further digit follows, so
    // "123" never passes as a two-digit day.
    auto number = [&](int minDigits, int maxDigits, int *out) {
        int v = 0, count = 0;
        while (pos < n && count < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
            v = v * 10 + (text[pos].unicode() - u'0');
            ++pos;
            ++count;
        }
        *out = v;
        return count >= minDigits && !(pos < n && text[pos] >= u'0' && text[pos] <= u'9');
    };
    auto expect = [&](QChar c) {
        if (pos < n && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };

    int year = 0, month = 0, day = 0;
    bool iso = false;
    // The first group tells the form: four digits start "yyyy-MM-dd", one or two "dd.MM.yyyy".
    qsizetype firstDigits = 0;
    // Counted without moving pos: exactly four digits choose the year-first order; any other count
    // tries the day-first order, where a three-digit group then fails.
    while (firstDigits < n && text[firstDigits] >= u'0' && text[firstDigits] <= u'9')
        ++firstDigits;
    if (firstDigits == 4) {
        iso = true;
        if (!number(4, 4, &year) || !expect(u'-') || !number(1, 2, &month) || !expect(u'-') || !number(1, 2, &day))
            return std::nullopt;
    } else {
        if (!number(1, 2, &day) || !expect(u'.') || !number(1, 2, &month) || !expect(u'.') || !number(4, 4, &year))
            return std::nullopt;
    }
    // QDate::isValid refuses dates such as 31.02.2026 and month 13.
    if (!QDate::isValid(year, month, day))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (pos < n) {
        // A time must be set off from the date by blanks or, in the year-first form, by 'T'; when
        // nothing was consumed, a stray character follows the date and the text is refused.
        const qsizetype beforeSep = pos;
        if (iso && (text[pos] == u'T' || text[pos] == u't'))
            ++pos;
        while (pos < n && isBlank(text[pos]))
            ++pos;
        if (pos == beforeSep)
            return std::nullopt;
        // The hour takes one or two digits, minutes and seconds exactly two.
        if (!number(1, 2, &hour) || !expect(u':') || !number(2, 2, &minute))
            return std::nullopt;
        if (expect(u':')) {
            if (!number(2, 2, &second))
                return std::nullopt;
            if (expect(u'.')) {
                // Only the first three fraction digits count and the rest are dropped, not
                // rounded: ".5" gives 500 ms and ".1239" gives 123 ms.
                int digits = 0;
                while (pos < n && text[pos] >= u'0' && text[pos] <= u'9') {
                    if (digits < 3)
                        msec = msec * 10 + (text[pos].unicode() - u'0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0)
                    return std::nullopt;
                for (int i = digits; i < 3; ++i)
                    msec *= 10;
            }
        }
        // A trailing Z is skipped; the parts are used as written, with no zone shift.
        if (iso && pos < n && (text[pos] == u'Z' || text[pos] == u'z'))
            ++pos;
        // All of the text must be consumed; hour 24 and minute 60 are refused.
        if (pos != n || hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    return DateTime::fromParts(year, month, day, hour, minute, second, msec);
}

double nullToZero(const Value &value)
{
    if (value.isNullOrEmpty())
        return 0;
    return value.toDouble();
}

DateTime dayBound(DateTime moment, bool end)
{
    // Integer division truncates toward zero, so a negative remainder steps the day back: ms -1
    // lies in day -1, whose start is -86400000. The end bound is that start plus 86399999.
    qint64 day = moment.ms / kMsPerDay;
    if (moment.ms % kMsPerDay < 0)
        --day;
    return DateTime{day * kMsPerDay + (end ? kMsPerDay - 1 : 0)};
}

QString describeValue(const Value &value, bool quoted, QStringView numberFormat)
{
    const QString q = quoted ? QStringLiteral("\"") : QString();
    switch (value.type()) {
    case ValueType::Empty:
    case ValueType::Null: return q + QStringLiteral("не задано") + q;
    case ValueType::Bool: return q + (value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет")) + q;
    case ValueType::Int:
    // Numbers go through formatFloat, so an empty numberFormat gives the general 15-digit form.
    case ValueType::Float: return formatFloat(value.toDouble(), numberFormat);
    default: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return q + QStringLiteral("не задано") + q;
        return q + text + q;
    }
    }
}

bool describeChange(const Value &oldV, const Value &newV, const QString &caption, QStringList &list, bool detailed,
                    QStringView numberFormat)
{
    // Values are compared by trimmed text only, so values of different types whose texts match, or
    // that differ only in surrounding blanks, add no line.
    if (oldV.toString().trimmed() == newV.toString().trimmed())
        return false;
    QString line = QStringLiteral("изменено ") + caption;
    if (detailed)
        line += QStringLiteral(": ") + describeValue(oldV, true, numberFormat) + QStringLiteral(" -> ")
                + describeValue(newV, true, numberFormat);
    list.append(line);
    return true;
}

} // namespace vl
