/*
 * Converts the system's variant Value to and from numbers, texts, date-times and bytes, and orders
 * values against each other. DateTime keeps milliseconds since 1970-01-01 of a zone-less wall
 * clock. It maps them to calendar days either through QDate Julian days or through the Hinnant day
 * arithmetic, which the 24-character wire form uses without allocating. Day counts from 1899-12-30
 * carry durations, and number texts from the user all pass through parseNumber. Value::compare
 * ranks kinds first and then compares within a kind, and operator== and sorting both rest on it.
 */
#include "value.h"

#include <cmath>
#include <ostream>

namespace vl {

namespace {
constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kJulianEpoch = 2440588; // 1970-01-01
constexpr qint64 kOleEpochDays = 25569;  // 1899-12-30 .. 1970-01-01

// Rounds the quotient toward negative infinity: floorDiv(-1, 86400000) is -1, so one millisecond
// before 1970 falls on 1969-12-31 and not on day 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Reads n decimal digits at pos; past the end or on a non-digit it clears *ok and gives 0. The
// flag is only ever cleared, so several calls share it and it is checked once.
int digits(QStringView s, qsizetype pos, int n, bool *ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (pos + i >= s.size()) {
            *ok = false;
            return 0;
        }
        const QChar c = s[pos + i];
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}
} // namespace

DateTime DateTime::fromParts(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const qint64 jd = QDate(year, month, day).toJulianDay();
    // The parts are multiplied in 64 bits and not range-checked, so they simply add up: hour 25
    // lands at 01:00 of the next day.
    return DateTime{(jd - kJulianEpoch) * kMsPerDay + hour * 3600000LL + minute * 60000LL + second * 1000LL + msec};
}

DateTime DateTime::fromQDateTime(const QDateTime &dt)
{
    const QTime t = dt.time();
    const QDate d = dt.date();
    return fromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

std::optional<DateTime> DateTime::fromIso(QStringView s)
{
    // YYYY-MM-DDTHH:MM:SS[.fff]Z
    bool ok = true;
    // 19 characters of date and time plus at least the closing "Z".
    if (s.size() < 20)
        return std::nullopt;
    const int y = digits(s, 0, 4, &ok), mo = digits(s, 5, 2, &ok), d = digits(s, 8, 2, &ok);
    const int h = digits(s, 11, 2, &ok), mi = digits(s, 14, 2, &ok), se = digits(s, 17, 2, &ok);
    // The date and time may be joined by "T", "t" or a blank.
    if (!ok || s[4] != u'-' || s[7] != u'-' || (s[10] != u'T' && s[10] != u't' && s[10] != u' ') || s[13] != u':'
        || s[16] != u':')
        return std::nullopt;
    qsizetype pos = 19;
    int ms = 0;
    // Keeps up to three fraction digits, reads and drops the rest, and pads shorter ones: ".5"
    // gives ms 5, then 50, then 500.
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        int n = 0;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
            if (n < 3)
                ms = ms * 10 + (s[pos].unicode() - u'0');
            ++n;
            ++pos;
        }
        if (n == 0)
            return std::nullopt;
        for (int i = n; i < 3; ++i)
            ms *= 10;
    }
    // Exactly one character may follow, "Z" or "z", so a zone offset such as "+03:00" is refused.
    if (pos + 1 != s.size() || (s[pos] != u'Z' && s[pos] != u'z'))
        return std::nullopt;
    // QDate checks the month length and leap years; second 60 is refused.
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    return fromParts(y, mo, d, h, mi, se, ms);
}

DateTime DateTime::fromOleDays(double days)
{
    // Rounds to the nearest millisecond: 25569.5 days give 43200000 ms, 1970-01-01 12:00.
    return DateTime{qint64(std::llround((days - kOleEpochDays) * kMsPerDay))};
}

double DateTime::toOleDays() const
{
    // Not rounded, so fromOleDays(toOleDays()) can differ by floating-point error before its
    // rounding.
    return double(ms) / kMsPerDay + kOleEpochDays;
}

QDate DateTime::date() const
{
    // floorDiv keeps a date-time before 1970 on the right day with a non-negative time: ms -1
    // reads as 1969-12-31 23:59:59.999.
    return QDate::fromJulianDay(floorDiv(ms, kMsPerDay) + kJulianEpoch);
}

QTime DateTime::time() const
{
    return QTime::fromMSecsSinceStartOfDay(int(ms - floorDiv(ms, kMsPerDay) * kMsPerDay));
}

QDateTime DateTime::toQDateTime() const
{
    // The UTC spec keeps any zone conversion from shifting the stored fields.
    return QDateTime(date(), time(), Qt::UTC);
}

QString DateTime::toIso() const
{
    // writeIso writes no terminator, so the length is passed explicitly.
    char buf[kIsoLength];
    writeIso(buf);
    return QString::fromLatin1(buf, kIsoLength);
}

namespace {
// Days since 1970-01-01 to civil date (proleptic Gregorian), after H. Hinnant's algorithm.
void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    // Moves the origin to 0000-03-01 so each year starts in March and the leap day falls last; an
    // era is a 400-year block of 146097 days.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 yy = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// The inverse of civilFromDays; fromIsoUtf8 uses it to avoid building a QDate.
qint64 daysFromCivil(int y, int m, int d)
{
    // January and February count as months 11 and 12 of the year before.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// Two ASCII digits of a value in 0..99.
inline void put2(char *p, int v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}
} // namespace

void DateTime::writeIso(char *b) const
{
    const qint64 days = floorDiv(ms, kMsPerDay);
    // The milliseconds within the day, 0..86399999, which the steps below split into hours,
    // minutes, seconds and milliseconds.
    int rest = int(ms - days * kMsPerDay);
    int y, mo, d;
    civilFromDays(days, y, mo, d);
    if (y < 0 || y > 9999)
        y = y < 0 ? 0 : 9999; // outside RFC 3339; clamp rather than write garbage
    // The year goes out as two two-digit pairs, always four digits.
    put2(b, y / 100);
    put2(b + 2, y % 100);
    b[4] = '-';
    put2(b + 5, mo);
    b[7] = '-';
    put2(b + 8, d);
    b[10] = 'T';
    put2(b + 11, rest / 3600000);
    rest %= 3600000;
    b[13] = ':';
    put2(b + 14, rest / 60000);
    rest %= 60000;
    b[16] = ':';
    put2(b + 17, rest / 1000);
    rest %= 1000;
    b[19] = '.';
    // Three fraction digits: 7 ms becomes "007".
    b[20] = char('0' + rest / 100);
    put2(b + 21, rest % 100);
    b[23] = 'Z';
}

std::optional<DateTime> DateTime::fromIsoUtf8(const char *t, qsizetype size)
{
    // The fast path takes only the exact wire form. The separators are read only when the size is
    // 24, and any other text goes to fromIso, which also takes shorter fractions, "t", a blank or
    // "z".
    if (size != kIsoLength || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.'
        || t[23] != 'Z')
        return fromIso(QString::fromLatin1(t, size));
    // Unlike digits(), it keeps reading after a bad character; the shared flag still ends false.
    auto num = [t](int pos, int n, bool &ok) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const char c = t[pos + i];
            if (c < '0' || c > '9')
                ok = false;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    bool ok = true;
    const int y = num(0, 4, ok), mo = num(5, 2, ok), d = num(8, 2, ok), h = num(11, 2, ok), mi = num(14, 2, ok),
              s = num(17, 2, ok), f = num(20, 3, ok);
    if (!ok || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Its own Gregorian leap rule: 1900-02-29 is refused, since 1900 divides by 100 but not by
    // 400.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[mo - 1] + (mo == 2 && leap))
        return std::nullopt;
    // Four digits keep the year within 0..9999.
    return DateTime{daysFromCivil(y, mo, d) * kMsPerDay + h * 3600000LL + mi * 60000LL + s * 1000LL + f};
}

QString DateTime::toText() const
{
    const QDate d = date();
    const QTime t = time();
    if (t.msecsSinceStartOfDay() == 0)
        return QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
    return QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d", d.day(), d.month(), d.year(), t.hour(), t.minute(),
                             t.second());
}

std::optional<double> parseNumber(QStringView text, bool dropBlanks)
{
    // With dropBlanks, blanks and no-break spaces go, so "1 234,5" reads as 1234.5.
    QString s = text.trimmed().toString();
    if (dropBlanks)
        s.remove(u' ').remove(QChar(0x00A0));
    s.replace(u',', u'.');
    if (s.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = s.toDouble(&ok);
    // An infinite or NaN result of the conversion is refused.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

bool Value::isNumeric() const
{
    const auto t = type();
    return t == ValueType::Bool || t == ValueType::Int || t == ValueType::Float;
}

bool Value::toBool() const
{
    switch (type()) {
    case ValueType::Bool: return std::get<bool>(m_data);
    case ValueType::Int: return std::get<qint64>(m_data) != 0;
    case ValueType::Float: return std::get<double>(m_data) != 0.0;
    // Only "true" in any case or a non-zero number text is true: "0,0" is false, "2" is true.
    case ValueType::Text: {
        const QString s = std::get<QString>(m_data).trimmed();
        if (s.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        const auto d = parseNumber(s);
        return d && *d != 0.0;
    }
    // Empty, Null, date-times and bytes are false.
    default: return false;
    }
}

qint64 Value::toInt(bool *ok) const
{
    bool good = true;
    qint64 r = 0;
    switch (type()) {
    case ValueType::Bool: r = std::get<bool>(m_data) ? 1 : 0; break;
    case ValueType::Int: r = std::get<qint64>(m_data); break;
    case ValueType::Float: {
        const double d = std::get<double>(m_data);
        // 9.2e18 stays just below the qint64 maximum, so llround cannot overflow.
        if (std::isfinite(d) && std::fabs(d) < 9.2e18)
            r = qint64(std::llround(d));
        else
            good = false;
        break;
    }
    case ValueType::Text: {
        bool iok = false;
        const QString s = std::get<QString>(m_data).trimmed();
        // An exact integer text comes first, then parseNumber with rounding: "1 234,6" gives 1235.
        r = s.toLongLong(&iok);
        if (!iok) {
            const auto d = parseNumber(s);
            if (d && std::fabs(*d) < 9.2e18)
                r = qint64(std::llround(*d));
            else
                good = false;
        }
        break;
    }
    // The whole OLE day, floored, so a time before 1899-12-30 gives a negative day.
    case ValueType::DateTime: r = qint64(std::floor(std::get<DateTime>(m_data).toOleDays())); break;
    default: good = false;
    }
    if (ok)
        *ok = good;
    return good ? r : 0;
}

double Value::toDouble(bool *ok) const
{
    bool good = true;
    double r = 0;
    switch (type()) {
    case ValueType::Bool: r = std::get<bool>(m_data) ? 1 : 0; break;
    case ValueType::Int: r = double(std::get<qint64>(m_data)); break;
    case ValueType::Float: r = std::get<double>(m_data); break;
    case ValueType::Text: {
        const auto d = parseNumber(std::get<QString>(m_data));
        good = d.has_value();
        r = d.value_or(0);
        break;
    }
    case ValueType::DateTime: r = std::get<DateTime>(m_data).toOleDays(); break;
    default: good = false;
    }
    if (ok)
        *ok = good;
    // A failed conversion still gives 0, with *ok false.
    return r;
}

DateTime Value::toDateTime(bool *ok) const
{
    bool good = true;
    DateTime r;
    switch (type()) {
    case ValueType::DateTime: r = std::get<DateTime>(m_data); break;
    case ValueType::Int:
    // A number reads as OLE days.
    case ValueType::Float: r = DateTime::fromOleDays(toDouble()); break;
    case ValueType::Text: {
        const QString s = std::get<QString>(m_data).trimmed();
        // Tries the ISO wire form first, then "dd.MM.yyyy" with a two- or one-digit hour, then a
        // bare date, then an ISO date; a date alone means midnight.
        if (auto iso = DateTime::fromIso(s)) {
            r = *iso;
            break;
        }
        QDateTime dt = QDateTime::fromString(s, u"dd.MM.yyyy hh:mm:ss");
        if (!dt.isValid())
            dt = QDateTime::fromString(s, u"dd.MM.yyyy h:mm:ss");
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s, u"dd.MM.yyyy"), QTime(0, 0));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s, Qt::ISODate), QTime(0, 0));
        good = dt.isValid();
        if (good)
            r = DateTime::fromQDateTime(dt);
        break;
    }
    default: good = false;
    }
    if (ok)
        *ok = good;
    return r;
}

QString Value::toString() const
{
    switch (type()) {
    case ValueType::Bool: return std::get<bool>(m_data) ? QStringLiteral("True") : QStringLiteral("False");
    case ValueType::Int: return QString::number(std::get<qint64>(m_data));
    // Fifteen significant digits, in shortest form.
    case ValueType::Float: return QString::number(std::get<double>(m_data), 'g', 15);
    case ValueType::Text: return std::get<QString>(m_data);
    case ValueType::DateTime: return std::get<DateTime>(m_data).toText();
    // Bytes show as lowercase hex.
    case ValueType::Bytes: return QString::fromLatin1(std::get<QByteArray>(m_data).toHex());
    default: return {};
    }
}

QByteArray Value::toBytes() const
{
    if (auto b = std::get_if<QByteArray>(&m_data))
        return *b;
    return toString().toUtf8();
}

int Value::compare(const Value &a, const Value &b, Qt::CaseSensitivity cs)
{
    const ValueType ta = a.type(), tb = b.type();
    auto rank = [](ValueType t) {
        switch (t) {
        case ValueType::Empty: return 0;
        case ValueType::Null: return 1;
        case ValueType::Bool:
        case ValueType::Int:
        case ValueType::Float:
        case ValueType::DateTime: return 2;
        case ValueType::Text: return 3;
        case ValueType::Bytes: return 4;
        }
        return 5;
    };
    // Gives -1, 0 or 1 with only operator<.
    auto cmp3 = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (ta == ValueType::Text && tb == ValueType::Text)
        return QString::compare(*a.textPtr(), *b.textPtr(), cs) < 0
                   ? -1
                   : (QString::compare(*a.textPtr(), *b.textPtr(), cs) > 0 ? 1 : 0);
    // A text against a number compares as a number when it converts.
    if ((ta == ValueType::Text && rank(tb) == 2) || (tb == ValueType::Text && rank(ta) == 2)) {
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        // When either side fails to convert, the ranks decide, so "abc" sorts after any number.
        if (okA && okB)
            return cmp3(x, y);
    }
    const int ra = rank(ta), rb = rank(tb);
    if (ra != rb)
        return cmp3(ra, rb);
    switch (ra) {
    case 2:
        if (ta == ValueType::DateTime && tb == ValueType::DateTime)
            return cmp3(std::get<DateTime>(a.m_data).ms, std::get<DateTime>(b.m_data).ms);
        // Integers and booleans compare exactly, without the precision loss of doubles beyond
        // 2^53.
        if ((ta == ValueType::Int || ta == ValueType::Bool) && (tb == ValueType::Int || tb == ValueType::Bool))
            return cmp3(a.toInt(), b.toInt());
        // A date-time against a number compares as OLE days.
        return cmp3(a.toDouble(), b.toDouble());
    case 4: return cmp3(std::get<QByteArray>(a.m_data), std::get<QByteArray>(b.m_data));
    // Two Empty or two Null values compare equal.
    default: return 0;
    }
}

QString Value::debugText() const
{
    // Indexed by ValueType, so the names follow the enum's order.
    static const char *names[] = {"Empty", "Null", "Bool", "Int", "Float", "Text", "DateTime", "Bytes"};
    if (isNullOrEmpty())
        return QString::fromLatin1(names[int(type())]);
    // A date-time shows in the ISO form with milliseconds, which toText would drop.
    const QString text = type() == ValueType::DateTime ? std::get<DateTime>(m_data).toIso() : toString();
    return QString::fromLatin1(names[int(type())]) + u'(' + text + u')';
}

void PrintTo(const Value &v, std::ostream *os)
{
    *os << v.debugText().toStdString();
}

} // namespace vl
