/*
 * Decodes and encodes the CBOR subset the protocol uses. CborReader moves a cursor over the
 * buffer: each read checks the initial byte's major type, consumes the head, its argument and then
 * the payload, and throws CborError with the byte offset on any mismatch or shortage. skip
 * discards one whole item recursively under a depth bound, and readValue and writeValue map Value
 * to and from CBOR items, date-times as tag 0 over ISO text.
 */
#include "cbor.h"

#include <cmath>
#include <cstring>

namespace vl {

namespace {
// Bounds the recursion of skipDepth; items nested deeper fail instead of growing the stack.
constexpr int kMaxDepth = 256;

// Half precision: 5 exponent bits biased by 15 and 10 mantissa bits. Example: 0x3c00 has exponent
// 15 and mantissa 0, giving ldexp(1024, -10) = 1.0; exponent 0 is subnormal (mantissa times
// 2^-24), exponent 31 is infinity or NaN.
double halfToDouble(quint16 h)
{
    const int exp = (h >> 10) & 0x1f;
    const int mant = h & 0x3ff;
    double val;
    if (exp == 0)
        val = std::ldexp(mant, -24);
    else if (exp != 31)
        val = std::ldexp(mant + 1024, exp - 25);
    else
        val = mant == 0 ? INFINITY : NAN;
    return (h & 0x8000) ? -val : val;
}
} // namespace

void CborReader::fail(const char *what) const
{
    throw CborError(
        QStringLiteral("Ошибка формата данных: %1 (позиция %2)").arg(QString::fromLatin1(what)).arg(position()));
}

void CborReader::checkCount(quint64 count) const
{
    // Every element takes at least one byte, so a count above the remaining bytes cannot fit and
    // is refused before any caller reserves space for it.
    if (count > quint64(remaining()))
        fail("element count exceeds the data");
}

CborReader::Type CborReader::peekType() const
{
    // Looks at the initial byte without consuming it; an empty remainder throws. Major type 7 is
    // split by its full byte into the simple values, the floats and the break.
    need(1);
    const uchar b = *m_p;
    switch (b >> 5) {
    case 0: return Type::UInt;
    case 1: return Type::NegInt;
    case 2: return Type::Bytes;
    case 3: return Type::Text;
    case 4: return Type::Array;
    case 5: return Type::Map;
    case 6: return Type::Tag;
    default:
        switch (b) {
        case 0xf4: return Type::False;
        case 0xf5: return Type::True;
        case 0xf6: return Type::Null;
        case 0xf7: return Type::Undefined;
        case 0xf9:
        case 0xfa:
        case 0xfb: return Type::Float;
        case 0xff: return Type::Break;
        default: return Type::Simple;
        }
    }
}

quint64 CborReader::readArgument(uchar info)
{
    // Additional info below 24 is the value itself; 24 to 27 announce a 1, 2, 4 or 8-byte
    // big-endian argument, so 0x19 0x01 0xf4 gives 500. 28 to 31 fail here; callers deal with 31
    // before calling.
    if (info < 24)
        return info;
    quint64 v = 0;
    int n = 0;
    switch (info) {
    case 24: n = 1; break;
    case 25: n = 2; break;
    case 26: n = 4; break;
    case 27: n = 8; break;
    default: fail("invalid additional information");
    }
    need(n);
    for (int i = 0; i < n; ++i)
        v = (v << 8) | m_p[i];
    m_p += n;
    return v;
}

quint64 CborReader::readHead(int expectMajor, uchar *infoOut)
{
    need(1);
    const uchar b = *m_p;
    if ((b >> 5) != expectMajor)
        fail("unexpected item type");
    ++m_p;
    const uchar info = b & 0x1f;
    if (infoOut)
        *infoOut = info;
    // 31 marks the indefinite form; no argument follows, and each caller decides whether it is
    // allowed.
    if (info == 31)
        return 0;
    return readArgument(info);
}

quint64 CborReader::readUInt()
{
    uchar info;
    const quint64 v = readHead(0, &info);
    if (info == 31)
        fail("invalid integer");
    return v;
}

qint64 CborReader::readInt()
{
    need(1);
    const int major = *m_p >> 5;
    if (major != 0 && major != 1)
        fail("integer expected");
    uchar info;
    const quint64 v = readHead(major, &info);
    // Arguments above qint64's maximum fail; the rest fit either way, e.g. major 1 with argument 9
    // gives -1 - 9 = -10, and the largest argument gives qint64's minimum.
    if (info == 31 || v > quint64(std::numeric_limits<qint64>::max()))
        fail("integer out of the 64-bit range");
    return major == 0 ? qint64(v) : -1 - qint64(v);
}

double CborReader::readDouble()
{
    need(1);
    const uchar b = *m_p;
    if (b == 0xf9) {
        need(3);
        // Floats are big-endian on the wire; the bytes are assembled into an integer whose bit
        // pattern is then copied into the float.
        const quint16 h = quint16((m_p[1] << 8) | m_p[2]);
        m_p += 3;
        return halfToDouble(h);
    }
    if (b == 0xfa) {
        need(5);
        const quint32 u = (quint32(m_p[1]) << 24) | (quint32(m_p[2]) << 16) | (quint32(m_p[3]) << 8) | m_p[4];
        m_p += 5;
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    if (b == 0xfb) {
        need(9);
        quint64 u = 0;
        for (int i = 1; i <= 8; ++i)
            u = (u << 8) | m_p[i];
        m_p += 9;
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    fail("float expected");
}

bool CborReader::readBool()
{
    need(1);
    if (*m_p == 0xf4 || *m_p == 0xf5)
        return *m_p++ == 0xf5;
    fail("boolean expected");
}

void CborReader::readNull()
{
    need(1);
    if (*m_p != 0xf6)
        fail("null expected");
    ++m_p;
}

void CborReader::readUndefined()
{
    need(1);
    if (*m_p != 0xf7)
        fail("undefined expected");
    ++m_p;
}

QByteArray CborReader::readStringBytes(int major)
{
    uchar info;
    const quint64 len = readHead(major, &info);
    // A definite string is checked against the remaining bytes before the copy, so a huge
    // announced length fails without allocating.
    if (info != 31) {
        if (len > quint64(remaining()))
            fail("truncated string");
        QByteArray out(reinterpret_cast<const char *>(m_p), qsizetype(len));
        m_p += len;
        return out;
    }
    QByteArray out;
    // An indefinite string is a run of definite chunks of the same major type ended by a break;
    // running out of data before the break makes readHead throw.
    while (!atBreak()) {
        uchar ci;
        const quint64 clen = readHead(major, &ci);
        if (ci == 31)
            fail("nested indefinite string");
        if (clen > quint64(remaining()))
            fail("truncated string");
        out.append(reinterpret_cast<const char *>(m_p), qsizetype(clen));
        m_p += clen;
    }
    readBreak();
    return out;
}

QString CborReader::readText()
{
    need(1);
    // A definite text is decoded straight from the buffer; only an indefinite one is gathered into
    // a QByteArray first.
    if ((*m_p >> 5) == 3 && (*m_p & 0x1f) != 31) {
        const std::string_view v = readTextUtf8();
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    return QString::fromUtf8(readStringBytes(3));
}

std::string_view CborReader::readTextUtf8()
{
    uchar info;
    const quint64 len = readHead(3, &info);
    if (info == 31)
        fail("indefinite text not expected here");
    if (len > quint64(remaining()))
        fail("truncated string");
    // The view points into the reader's buffer and is valid only while that buffer lives.
    std::string_view v(reinterpret_cast<const char *>(m_p), size_t(len));
    m_p += len;
    return v;
}

QByteArray CborReader::readBytes()
{
    return readStringBytes(2);
}

qint64 CborReader::readArrayHeader()
{
    uchar info;
    const quint64 n = readHead(4, &info);
    // -1 tells the caller to read elements until atBreak and then call readBreak.
    if (info == 31)
        return -1;
    checkCount(n);
    return qint64(n);
}

qint64 CborReader::readMapHeader()
{
    uchar info;
    const quint64 n = readHead(5, &info);
    if (info == 31)
        return -1;
    // A pair takes at least two bytes; dividing the remainder instead of doubling n cannot
    // overflow.
    if (n > quint64(remaining()) / 2)
        fail("element count exceeds the data");
    return qint64(n);
}

void CborReader::readBreak()
{
    need(1);
    if (*m_p != 0xff)
        fail("break expected");
    ++m_p;
}

quint64 CborReader::readTag()
{
    uchar info;
    const quint64 t = readHead(6, &info);
    if (info == 31)
        fail("invalid tag");
    return t;
}

void CborReader::skip()
{
    skipDepth(0);
}

void CborReader::skipDepth(int depth)
{
    if (depth > kMaxDepth)
        fail("nesting too deep");
    need(1);
    const uchar b = *m_p;
    const int major = b >> 5;
    const uchar info = b & 0x1f;
    switch (major) {
    case 0:
    case 1:
        ++m_p;
        if (info == 31)
            fail("invalid integer");
        readArgument(info);
        return;
    case 2:
    // Strings go to readStringBytes with the cursor still on the initial byte, since it reads the
    // head itself, chunked form included.
    case 3: readStringBytes(major); return;
    case 4:
    case 5: {
        ++m_p;
        // An array entry is one item, a map entry two: key and value.
        const int per = major == 4 ? 1 : 2;
        if (info == 31) {
            while (!atBreak())
                for (int i = 0; i < per; ++i)
                    skipDepth(depth + 1);
            readBreak();
            return;
        }
        const quint64 n = readArgument(info);
        checkCount(n);
        for (quint64 i = 0; i < n; ++i)
            for (int k = 0; k < per; ++k)
                skipDepth(depth + 1);
        return;
    }
    case 6:
        // readTag consumes the tag's head; the tagged item is then skipped one level deeper.
        readTag();
        skipDepth(depth + 1);
        return;
    default:
        if (b == 0xf9 || b == 0xfa || b == 0xfb) {
            readDouble();
            return;
        }
        if (b == 0xff)
            fail("unexpected break");
        // Info 24 is a simple value held in the next byte; 25 to 27 are the floats handled above,
        // and 28 to 30 are reserved.
        if (info == 24) {
            need(2);
            m_p += 2;
            return;
        }
        if (info > 24)
            fail("invalid simple value");
        ++m_p;
        return;
    }
}

void CborWriter::head(int major, quint64 v)
{
    // Values below 24 fit in the initial byte; larger ones go through encodeHead, which picks the
    // shortest argument width.
    if (v < 24) {
        m_out.append(char((major << 5) | int(v)));
        return;
    }
    char buf[kMaxHead];
    m_out.append(buf, encodeHead(buf, major, v));
}

void CborWriter::writeDouble(double v)
{
    char buf[kMaxHead];
    m_out.append(buf, encodeDouble(buf, v));
}

void CborWriter::writeText(QStringView s)
{
    // The length written is the UTF-8 byte count, not the UTF-16 length of `s`.
    const QByteArray u = s.toUtf8();
    writeTextUtf8(u.constData(), u.size());
}

void writeValue(CborWriter &w, const Value &v)
{
    switch (v.type()) {
    case ValueType::Empty: w.writeUndefined(); break;
    case ValueType::Null: w.writeNull(); break;
    case ValueType::Bool: w.writeBool(v.toBool()); break;
    case ValueType::Int: w.writeInt(v.toInt()); break;
    case ValueType::Float: w.writeDouble(v.toDouble()); break;
    case ValueType::Text: w.writeText(*v.textPtr()); break;
    case ValueType::DateTime: {
        // Tag 0 followed by exactly kIsoLength bytes of ISO text, the form that readValue's tag-0
        // case parses back.
        w.writeTag(0);
        char iso[DateTime::kIsoLength];
        v.toDateTime().writeIso(iso);
        w.writeTextUtf8(iso, DateTime::kIsoLength);
        break;
    }
    case ValueType::Bytes: w.writeBytes(v.toBytes()); break;
    }
}

Value readValue(CborReader &r)
{
    // The self-describe tag may prefix any item; skip any run of it without recursing.
    while (r.peekType() == CborReader::Type::Tag) {
        // The tag is read from a copy, so a tag other than self-describe is left unread for the
        // switch below.
        CborReader ahead = r;
        if (ahead.readTag() != kSelfDescribeTag)
            break;
        r = ahead;
    }
    switch (r.peekType()) {
    case CborReader::Type::UInt:
    // Both integer majors go through readInt, so an unsigned value above qint64's maximum fails.
    case CborReader::Type::NegInt: return Value(r.readInt());
    case CborReader::Type::Bytes: return Value::bytes(r.readBytes());
    case CborReader::Type::Text: return Value(r.readText());
    case CborReader::Type::False:
    case CborReader::Type::True: return Value(r.readBool());
    case CborReader::Type::Null: r.readNull(); return Value::null();
    case CborReader::Type::Undefined: r.readUndefined(); return Value();
    case CborReader::Type::Float: return Value(r.readDouble());
    case CborReader::Type::Tag: {
        const quint64 tag = r.readTag();
        if (tag == 0) {
            // Only a definite text may follow tag 0; any other item, or text DateTime cannot
            // parse, fails.
            const std::string_view text = r.readTextUtf8();
            const auto dt = DateTime::fromIsoUtf8(text.data(), qsizetype(text.size()));
            if (!dt)
                r.fail("invalid date-time text");
            return Value(*dt);
        }
        r.fail("unsupported tag");
    }
    // Arrays, maps, a stray break and other simple values have no Value form here and fail.
    default: r.fail("unsupported value");
    }
}

} // namespace vl
