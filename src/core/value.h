#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>
#include <stdexcept>
#include <variant>

namespace vl {

// Every error of the system carries a message for the user (Russian where it is the system's own).
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// Wall-clock date-time without a time zone, with milliseconds. Stored as milliseconds since
// 1970-01-01T00:00:00.000 of that wall clock; it never shifts with the local zone.
struct DateTime {
    qint64 ms = 0;

    static DateTime fromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
    static DateTime fromDate(QDate date) { return fromParts(date.year(), date.month(), date.day()); }
    // Takes the fields of the given date-time as they read, whatever its time spec.
    static DateTime fromQDateTime(const QDateTime &dt);
    // RFC 3339 with milliseconds and "Z" (the wire form); also accepts no or fewer fraction digits.
    static std::optional<DateTime> fromIso(QStringView text);
    // Days since 1899-12-30 with the time of day as fraction (durations of order costing).
    static DateTime fromOleDays(double days);

    QDateTime toQDateTime() const; // with Qt::UTC spec, so the fields read back unchanged
    QDate date() const;
    QTime time() const;
    QString toIso() const; // "2026-03-15T23:59:59.999Z"
    static constexpr int kIsoLength = 24;
    // Writes the 24 characters of toIso() into buf without allocating (the streaming hot path).
    void writeIso(char *buf) const;
    // Parses exactly the 24-character wire form quickly; nullopt for anything else.
    static std::optional<DateTime> fromIsoUtf8(const char *text, qsizetype size);
    double toOleDays() const;
    // Text as the client shows a date-time: "dd.MM.yyyy" when the time is midnight,
    // otherwise "dd.MM.yyyy hh:mm:ss".
    QString toText() const;

    auto operator<=>(const DateTime &) const = default;
};

enum class ValueType : quint8 { Empty, Null, Bool, Int, Float, Text, DateTime, Bytes };

// A variant value of the system. Empty (unassigned) and Null are distinct.
class Value {
public:
    Value() = default; // Empty
    static Value null()
    {
        Value v;
        v.m_data = NullTag{};
        return v;
    }
    static Value bytes(QByteArray b)
    {
        Value v;
        v.m_data = std::move(b);
        return v;
    }
    Value(bool b) : m_data(b) {}
    Value(int i) : m_data(qint64(i)) {}
    Value(qint64 i) : m_data(i) {}
    Value(double d) : m_data(d) {}
    Value(const QString &s) : m_data(s) {}
    Value(QString &&s) : m_data(std::move(s)) {}
    Value(DateTime dt) : m_data(dt) {}

    ValueType type() const { return ValueType(m_data.index()); }
    bool isEmpty() const { return type() == ValueType::Empty; }
    bool isNull() const { return type() == ValueType::Null; }
    bool isNullOrEmpty() const { return type() <= ValueType::Null; }
    bool isNumeric() const; // Bool, Int or Float

    bool toBool() const;                       // numbers: non-zero; texts: "true"/"1"
    qint64 toInt(bool *ok = nullptr) const;    // floats are rounded half away from zero
    double toDouble(bool *ok = nullptr) const; // texts: trimmed, "." or "," as decimal sign
    DateTime toDateTime(bool *ok = nullptr) const;
    QString toString() const; // Empty and Null give ""
    QByteArray toBytes() const;

    const QString *textPtr() const { return std::get_if<QString>(&m_data); }

    // Variant equality: Null equals Null, numbers compare by value across Int and Float,
    // a text and a number compare as numbers when the text converts.
    friend bool operator==(const Value &a, const Value &b) { return compare(a, b) == 0; }
    // Total order for sorting: Empty < Null < Bool/numbers/date-times < texts < bytes.
    static int compare(const Value &a, const Value &b, Qt::CaseSensitivity cs = Qt::CaseSensitive);

    QString debugText() const; // for test failure output

private:
    struct NullTag {
        bool operator==(const NullTag &) const { return true; }
    };
    std::variant<std::monostate, NullTag, bool, qint64, double, QString, DateTime, QByteArray> m_data;
};

// Text to number for edits and conversions: trim, drop blanks, accept "." or "," as the decimal
// sign; nullopt when it does not convert.
std::optional<double> parseNumber(QStringView text, bool dropBlanks = true);

void PrintTo(const Value &v, std::ostream *os); // GoogleTest printer

} // namespace vl
