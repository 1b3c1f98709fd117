/*
 * Unit tests for the core value layer: Value comparison and conversion, DateTime formatting and
 * parsing, CBOR encoding and decoding of values and field descriptions, and the reader's refusal
 * of malformed or hostile input. Most CBOR cases go through roundTrip, which writes a value into a
 * buffer, reads it back and checks that every byte was consumed. Failure cases expect a CborError
 * to be thrown, not a crash or a partial value.
 */
#include "cbor.h"
#include "fielddef.h"
#include "value.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

namespace {
// Encodes v into a fresh buffer, then decodes the same bytes. The atEnd check fails the calling
// test if the reader left bytes unread, so a round trip catches wrong lengths as well as wrong
// values.
Value roundTrip(const Value &v)
{
    QByteArray buf;
    CborWriter w(buf);
    writeValue(w, v);
    CborReader r(buf);
    Value out = readValue(r);
    EXPECT_TRUE(r.atEnd());
    return out;
}
} // namespace

TEST(Value, NullAndEmptyAreDistinctAndNullSortsBelowNumbers)
{
    EXPECT_EQ(Value::null(), Value::null());
    // A default-constructed (empty) Value is a different state from Value::null(), and the CBOR
    // tests round-trip both of them separately.
    EXPECT_FALSE(Value() == Value::null());
    // Null must compare below even very large negative numbers, whether integer or double.
    EXPECT_LT(Value::compare(Value::null(), Value(-1000000)), 0);
    EXPECT_LT(Value::compare(Value::null(), Value(-1e300)), 0);
    // Equality crosses representations: integer 5 equals double 5.0 and also the string "5".
    EXPECT_EQ(Value(5), Value(5.0));
    EXPECT_EQ(Value(5), Value(QStringLiteral("5")));
    // With Qt::CaseInsensitive, "abc" against "ABD" is decided by c < d, not by the case of the
    // letters.
    EXPECT_LT(Value::compare(Value(QStringLiteral("abc")), Value(QStringLiteral("ABD")), Qt::CaseInsensitive), 0);
}

TEST(Value, Conversions)
{
    // Text-to-number conversion tolerates surrounding spaces, a comma as the decimal separator and
    // a space as the thousands separator.
    EXPECT_EQ(Value(QStringLiteral(" 12,5 ")).toDouble(), 12.5);
    EXPECT_EQ(Value(QStringLiteral("1 234.5")).toDouble(), 1234.5);
    bool ok = true;
    Value(QStringLiteral("abc")).toDouble(&ok);
    EXPECT_FALSE(ok);
    // toInt rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(Value(2.5).toInt(), 3);
    EXPECT_EQ(Value(-2.5).toInt(), -3);
    EXPECT_EQ(Value(qint64(42)).toString(), QStringLiteral("42"));
    EXPECT_EQ(Value::null().toString(), QString());
    EXPECT_TRUE(Value(1).toBool());
}

TEST(DateTime, WallClockRoundTripsAndBounds)
{
    // fromParts takes year, month and day, then an optional hour, minute, second and millisecond.
    const DateTime dt = DateTime::fromParts(2026, 3, 15, 23, 59, 59, 999);
    EXPECT_EQ(dt.toIso(), QStringLiteral("2026-03-15T23:59:59.999Z"));
    EXPECT_EQ(DateTime::fromIso(u"2026-03-15T23:59:59.999Z"), dt);
    // Without a fraction the parse lands on the same second at 0 ms, so its ms field is 999 less.
    EXPECT_EQ(DateTime::fromIso(u"2026-03-15T23:59:59Z")->ms, dt.ms - 999);
    // February 30 does not exist, so the parse yields an empty result instead of rolling over into
    // March.
    EXPECT_FALSE(DateTime::fromIso(u"2026-02-30T00:00:00.000Z"));
    EXPECT_FALSE(DateTime::fromIso(u"2026-03-15 garbage"));
    // The OLE day count is zero at 1899-12-30 00:00, so 06:00 on that day is a quarter day, 0.25.
    const DateTime old = DateTime::fromParts(1899, 12, 30, 6);
    EXPECT_DOUBLE_EQ(old.toOleDays(), 0.25);
    EXPECT_EQ(DateTime::fromOleDays(0.25), old);
    EXPECT_EQ(old.date(), QDate(1899, 12, 30));
    EXPECT_EQ(old.time(), QTime(6, 0));
    // toText renders a date-only value as day.month.year with two-digit day and month.
    EXPECT_EQ(DateTime::fromParts(2026, 3, 15).toText(), QStringLiteral("15.03.2026"));
}

TEST(Cbor, EveryValueTypeRoundTrips)
{
    // Covers each Value kind, including both int64 extremes, empty and non-ASCII text, year 1 and
    // a late date, and bytes that contain a zero.
    const QList<Value> values = {
        Value(),
        Value::null(),
        Value(true),
        Value(false),
        Value(qint64(0)),
        Value(std::numeric_limits<qint64>::min()),
        Value(std::numeric_limits<qint64>::max()),
        Value(-1.5),
        Value(QString()),
        Value(QStringLiteral("Привет, мир")),
        Value(DateTime::fromParts(1, 1, 1)),
        Value(DateTime::fromParts(2026, 12, 31, 23, 59, 59, 999)),
        Value::bytes(QByteArray("\0\1\2", 3)),
    };
    for (const Value &v : values) {
        const Value back = roundTrip(v);
        // Comparing type and debugText instead of using operator== stops int and double from
        // matching through the loose equality tested above.
        EXPECT_EQ(back.type(), v.type()) << v.debugText().toStdString();
        EXPECT_EQ(back.debugText(), v.debugText());
    }
}

TEST(Cbor, MalformedInputIsRefused)
{
    const QList<QByteArray> bad = {
        QByteArray(),                                                                  // nothing
        QByteArray::fromHex("1b00000000"),                                             // truncated argument
        QByteArray::fromHex("7a7fffffff41"),                                           // text longer than the data
        QByteArray::fromHex("9bffffffffffffffff"),                                     // absurd array count
        QByteArray::fromHex("1bffffffffffffffff"),                                     // beyond int64
        QByteArray::fromHex("c0781a323032362d30322d33305430303a30303a30302e3030305a"), // bad date
        QByteArray::fromHex("ff"),                                                     // stray break
        QByteArray::fromHex("c1f6"),                                                   // unsupported tag
    };
    // Each input must throw CborError, and the hex dump in the failure message shows which one did
    // not.
    for (const QByteArray &b : bad) {
        CborReader r(b);
        EXPECT_THROW(readValue(r), CborError) << b.toHex().toStdString();
    }
}

TEST(Cbor, AcceptsHalfAndSingleFloatsAndIndefiniteText)
{
    CborReader half(QByteArray::fromHex("f93e00"));
    EXPECT_EQ(readValue(half), Value(1.5));
    CborReader single(QByteArray::fromHex("fa3fc00000"));
    EXPECT_EQ(readValue(single), Value(1.5));
    CborReader text(QByteArray::fromHex("7f626162626364ff"));
    EXPECT_EQ(readValue(text), Value(QStringLiteral("abcd")));
}

TEST(Cbor, LongRunsOfSelfDescribeTagsDoNotRecurse)
{
    // 200000 copies of the self-describe tag come before a single value. A reader that recursed
    // once per tag would go 200000 calls deep, and this test requires them to be consumed without
    // that.
    QByteArray tags;
    for (int i = 0; i < 200000; ++i)
        tags.append(QByteArray::fromHex("d9d9f7"));
    const QByteArray one = tags + QByteArray::fromHex("01");
    CborReader r(one);
    EXPECT_EQ(readValue(r), Value(1));
    // The same tags with no value after them must throw rather than read past the end.
    CborReader truncated(tags);
    EXPECT_THROW(readValue(truncated), CborError);
}

TEST(Cbor, DeepNestingIsRefusedBySkip)
{
    // 100000 repeated bytes plus a final byte form the deep nesting that skip() must refuse with
    // CborError.
    QByteArray deep(100000, char(0x81));
    deep.append(char(0xf6));
    CborReader r(deep);
    EXPECT_THROW(r.skip(), CborError);
}

TEST(FieldDesc, RoundTripAndRefusals)
{
    // Initialisers are name, type, size and then two flags. The round trip must give back
    // descriptions equal to these.
    const QList<FieldDesc> fields = {{QStringLiteral("id"), FieldType::Integer, 0, true, false},
                                     {QStringLiteral("Name"), FieldType::String, 50, false, true}};
    QByteArray buf;
    CborWriter w(buf);
    writeFieldDescs(w, fields);
    CborReader r(buf);
    EXPECT_EQ(readFieldDescs(r), fields);

    // This hand-built map names a type the reader does not know, and readFieldDesc must refuse it
    // rather than fall back to some default type.
    QByteArray unknown;
    CborWriter uw(unknown);
    uw.writeMapHeader(2);
    uw.writeTextUtf8("name");
    uw.writeTextUtf8("x");
    uw.writeTextUtf8("type");
    uw.writeTextUtf8("money");
    CborReader ur(unknown);
    EXPECT_THROW(readFieldDesc(ur), CborError);
}

TEST(DateTime, FastIsoFormAgreesWithCalendarAcrossEras)
{
    // The samples span year 1, the OLE epoch, the millisecond before the Unix epoch, a leap day,
    // the non-leap century year 2100 and the last millisecond of year 9999.
    const QList<DateTime> samples = {DateTime::fromParts(1, 1, 1),
                                     DateTime::fromParts(1899, 12, 30, 6),
                                     DateTime::fromParts(1969, 12, 31, 23, 59, 59, 999),
                                     DateTime::fromParts(2000, 2, 29, 12),
                                     DateTime::fromParts(2100, 3, 1),
                                     DateTime::fromParts(9999, 12, 31, 23, 59, 59, 999)};
    for (const DateTime &dt : samples) {
        const QString iso = dt.toIso();
        const QDateTime q = dt.toQDateTime();
        // toIso is checked against QDateTime's formatting of the same instant, so the fast form
        // must agree with Qt's calendar in every era.
        EXPECT_EQ(iso, q.toString(u"yyyy-MM-ddTHH:mm:ss.zzzZ")) << iso.toStdString();
        const QByteArray utf8 = iso.toLatin1();
        // fromIsoUtf8 parses a raw char buffer with a length. The ISO text is pure ASCII, so its
        // Latin-1 bytes equal its UTF-8.
        EXPECT_EQ(DateTime::fromIsoUtf8(utf8.constData(), utf8.size()), dt);
    }
    // 2026 is not a leap year, so February 29 is refused, and so is month 13.
    EXPECT_FALSE(DateTime::fromIsoUtf8("2026-02-29T00:00:00.000Z", 24));
    EXPECT_FALSE(DateTime::fromIsoUtf8("2026-13-01T00:00:00.000Z", 24));
}
