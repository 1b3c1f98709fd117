#pragma once

#include "value.h"

#include <QByteArray>
#include <QStringView>

#include <bit>
#include <string_view>

namespace vl {

// A malformed or unexpected CBOR item. The reader never reads past its buffer and never
// allocates more than the bytes that are actually there.
class CborError : public Error {
public:
    using Error::Error;
};

// Minimal, strict CBOR (RFC 8949) reader over a byte buffer it does not own.
class CborReader {
public:
    enum class Type { UInt, NegInt, Bytes, Text, Array, Map, Tag, False, True, Null, Undefined, Float, Break, Simple };

    CborReader(const char *data, qsizetype size)
        : m_p(reinterpret_cast<const uchar *>(data)), m_begin(m_p), m_end(m_p + size)
    {}
    explicit CborReader(const QByteArray &data) : CborReader(data.constData(), data.size()) {}

    bool atEnd() const { return m_p >= m_end; }
    qsizetype position() const { return m_p - m_begin; }
    qsizetype remaining() const { return m_end - m_p; }
    // The unread bytes, for decoders of many small items in a tight loop (the dataset's rows):
    // they read up to remaining() bytes from here and then skip what they consumed.
    const char *current() const { return reinterpret_cast<const char *>(m_p); }
    void advance(qsizetype n)
    {
        need(n);
        m_p += n;
    }

    Type peekType() const;
    bool atBreak() const { return m_p < m_end && *m_p == 0xff; }

    quint64 readUInt();
    qint64 readInt();    // major type 0 or 1 within the signed 64-bit range
    double readDouble(); // float16, float32 or float64
    bool readBool();
    void readNull();
    void readUndefined();
    QString readText();
    // A definite-length text as raw UTF-8 without copying; indefinite texts are refused here.
    std::string_view readTextUtf8();
    QByteArray readBytes();
    qint64 readArrayHeader(); // element count, or -1 for an indefinite-length array
    qint64 readMapHeader();   // pair count, or -1 for an indefinite-length map
    void readBreak();
    quint64 readTag();
    void skip(); // one complete item, nested ones included

    // Sanity bound for an announced element count: each element takes at least one byte.
    void checkCount(quint64 count) const;

    [[noreturn]] void fail(const char *what) const;

private:
    quint64 readHead(int expectMajor, uchar *info = nullptr);
    quint64 readArgument(uchar info);
    void need(qsizetype n) const
    {
        if (m_end - m_p < n)
            fail("truncated data");
    }
    void skipDepth(int depth);
    QByteArray readStringBytes(int major);

    const uchar *m_p;
    const uchar *m_begin;
    const uchar *m_end;
};

class CborWriter {
public:
    explicit CborWriter(QByteArray &out) : m_out(out) {}

    void writeUInt(quint64 v) { head(0, v); }
    void writeInt(qint64 v)
    {
        if (v >= 0)
            head(0, quint64(v));
        else
            head(1, quint64(-1 - v));
    }
    void writeDouble(double v);
    void writeBool(bool b) { m_out.append(char(b ? 0xf5 : 0xf4)); }
    void writeNull() { m_out.append(char(0xf6)); }
    void writeUndefined() { m_out.append(char(0xf7)); }
    void writeText(QStringView s);
    void writeTextUtf8(const char *data, qsizetype size)
    {
        head(3, quint64(size));
        m_out.append(data, size);
    }
    void writeTextUtf8(std::string_view s) { writeTextUtf8(s.data(), qsizetype(s.size())); }
    void writeBytes(const char *data, qsizetype size)
    {
        head(2, quint64(size));
        m_out.append(data, size);
    }
    void writeBytes(const QByteArray &b) { writeBytes(b.constData(), b.size()); }
    void writeArrayHeader(quint64 n) { head(4, n); }
    void writeMapHeader(quint64 n) { head(5, n); }
    void writeIndefiniteArray() { m_out.append(char(0x9f)); }
    void writeIndefiniteMap() { m_out.append(char(0xbf)); }
    void writeBreak() { m_out.append(char(0xff)); }
    void writeTag(quint64 tag) { head(6, tag); }

    QByteArray &buffer() { return m_out; }

    // The same items encoded into a caller's buffer, for writers that gather many small items
    // and append them at once (the server's row writer). Each returns the bytes written.
    static constexpr int kMaxHead = 9;
    static int encodeHead(char *out, int major, quint64 v)
    {
        const char m = char(major << 5);
        if (v < 24) {
            out[0] = char(m | char(v));
            return 1;
        }
        int n;
        if (v <= 0xff) {
            out[0] = char(m | 24);
            n = 1;
        } else if (v <= 0xffff) {
            out[0] = char(m | 25);
            n = 2;
        } else if (v <= 0xffffffffULL) {
            out[0] = char(m | 26);
            n = 4;
        } else {
            out[0] = char(m | 27);
            n = 8;
        }
        for (int i = 0; i < n; ++i)
            out[n - i] = char((v >> (8 * i)) & 0xff);
        return n + 1;
    }
    static int encodeInt(char *out, qint64 v)
    {
        return v >= 0 ? encodeHead(out, 0, quint64(v)) : encodeHead(out, 1, quint64(-1 - v));
    }
    static int encodeDouble(char *out, double v)
    {
        const quint64 u = std::bit_cast<quint64>(v);
        out[0] = char(0xfb);
        for (int i = 0; i < 8; ++i)
            out[8 - i] = char((u >> (8 * i)) & 0xff);
        return 9;
    }

private:
    void head(int major, quint64 v);
    QByteArray &m_out;
};

// Values as protocol.md carries them: Empty as undefined, date-times as tag 0 over RFC 3339 text.
void writeValue(CborWriter &w, const Value &v);
Value readValue(CborReader &r);

constexpr quint64 kSelfDescribeTag = 55799;

} // namespace vl
