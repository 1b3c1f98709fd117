/*
 * Holds the compact in-memory form of dataset rows and the conversions around it. RecordArena
 * stores row bytes in growing blocks. RecordBuilder encodes a row cell by cell into a tagged byte
 * format and appends a table of checkpoint offsets. skipCell, cellAt and viewCell walk and decode
 * those bytes without copying. readCell turns a CBOR protocol value into a cell matching the field
 * type, trying a fast path first; writeCell turns a cell back into CBOR. SortKeys turns cells into
 * ranked keys, converting texts into one shared UTF-16 pool.
 */
#include "datasetstore.h"

#include <QChar>

#include <algorithm>
#include <cmath>

namespace vl::detail {

namespace {

// Base-128 with the low 7 bits first; a set high bit means another byte follows. For example, 0xAC
// 0x02 gives 0x2C | (2 << 7) = 300. There is no end bound, so the bytes must come from the
// builder's own encoding.
inline const uchar *readVarint(const uchar *p, quint64 &v)
{
    v = 0;
    int shift = 0;
    while (*p & 0x80) {
        v |= quint64(*p & 0x7f) << shift;
        shift += 7;
        ++p;
    }
    v |= quint64(*p) << shift;
    return p + 1;
}

inline qint64 unzigzag(quint64 v)
{
    // Reverses zigzag coding: 0 becomes 0, 1 becomes -1, 2 becomes 1 and 3 becomes -2.
    return qint64(v >> 1) ^ -qint64(v & 1);
}

bool isFloatField(FieldType t)
{
    // These three field types are stored as doubles.
    return t == FieldType::Float || t == FieldType::Currency || t == FieldType::Bcd;
}

[[noreturn]] void wrongType(const CborReader &r, const QString &fieldName)
{
    throw CborError(QStringLiteral("Ошибка формата данных: значение неверного типа в поле '%1' (позиция %2)")
                        .arg(fieldName)
                        .arg(r.position()));
}

} // namespace

// ---- arena ----

Record RecordArena::add(const uchar *data, qsizetype size)
{
    // When the current block cannot hold the record, a record larger than a quarter of the next
    // block size gets its own exact-size block while m_cur and m_left stay unchanged. For example,
    // with m_nextBlock at 4096, a 2000-byte record qualifies. Otherwise a new block of
    // max(m_nextBlock, size) replaces the current one, and whatever was left in the old block goes
    // unused.
    if (size > m_left) {
        if (m_cur && size > m_nextBlock / 4) {
            // A large record gets a block of its own; the rest of the current block stays usable.
            auto block = std::make_unique_for_overwrite<uchar[]>(size_t(size));
            std::memcpy(block.get(), data, size_t(size));
            const Record r{block.get(), quint32(size)};
            m_blocks.push_back(std::move(block));
            m_reserved += size;
            return r;
        }
        const qsizetype blockSize = std::max(m_nextBlock, size);
        m_blocks.push_back(std::make_unique_for_overwrite<uchar[]>(size_t(blockSize)));
        m_cur = m_blocks.back().get();
        m_left = blockSize;
        m_reserved += blockSize;
        // The block size doubles from 4096 up to 1 MiB and then stays there.
        if (m_nextBlock < (qsizetype(1) << 20))
            m_nextBlock *= 2;
    }
    // A zero-size record copies nothing, because m_cur may still be null before the first block
    // exists.
    if (size)
        std::memcpy(m_cur, data, size_t(size));
    const Record r{m_cur, quint32(size)};
    m_cur += size;
    m_left -= size;
    return r;
}

void RecordArena::clear()
{
    // Freeing the blocks leaves every Record handed out earlier pointing at released memory.
    m_blocks.clear();
    m_cur = nullptr;
    m_left = 0;
    m_nextBlock = 4096;
    m_reserved = 0;
}

// ---- builder ----

void RecordBuilder::begin(int cellCount)
{
    m_size = 0;
    m_cell = 0;
    m_cells = cellCount;
    m_checkpoints.clear();
}

void RecordBuilder::integer(qint64 v)
{
    beforeCell();
    // Values in [kSmallIntMin, kSmallIntMax] take one byte: the tag offset by v - kSmallIntMin,
    // which viewCell reverses.
    if (v >= kSmallIntMin && v <= kSmallIntMax) {
        put(uchar(TagSmallInt + (v - kSmallIntMin)));
        return;
    }
    put(TagInt);
    varint(zigzag(v));
}

void RecordBuilder::real(double d)
{
    beforeCell();
    // Whole amounts are common; they are kept as varints but still read back as floats.
    if (d == std::trunc(d) && std::fabs(d) < 9.0e15 && !(d == 0 && std::signbit(d))) {
        put(TagFloatInt);
        varint(zigzag(qint64(d)));
        return;
    }
    put(TagFloat);
    append(&d, 8);
}

void RecordBuilder::text(const char *utf8, qsizetype size)
{
    beforeCell();
    // Under 128 bytes the length sits in the tag's low 7 bits, which skipCell and viewCell read
    // back with t & 0x7f.
    if (size < 128) {
        put(uchar(TagShortText | size));
    } else {
        put(TagText);
        varint(quint64(size));
    }
    append(utf8, size);
}

void RecordBuilder::bytes(const char *data, qsizetype size)
{
    beforeCell();
    put(TagBytes);
    varint(quint64(size));
    append(data, size);
}

void RecordBuilder::value(const Value &v)
{
    switch (v.type()) {
    case ValueType::Empty: empty(); break;
    case ValueType::Null: null(); break;
    case ValueType::Bool: boolean(v.toBool()); break;
    case ValueType::Int: integer(v.toInt()); break;
    case ValueType::Float: real(v.toDouble()); break;
    case ValueType::Text: {
        const QByteArray u = v.textPtr()->toUtf8();
        text(u.constData(), u.size());
        break;
    }
    case ValueType::DateTime: dateTime(v.toDateTime().ms); break;
    case ValueType::Bytes: {
        const QByteArray b = v.toBytes();
        bytes(b.constData(), b.size());
        break;
    }
    }
}

void RecordBuilder::finish()
{
    Q_ASSERT(m_cell == m_cells);
    // The offset width is chosen from the cell data size before the table is appended. cellAt
    // recovers it from r.size - 2 * count: that equals m_size when the entries are narrow, and is
    // m_size + 2 * count, above 0xffff, when they are wide.
    const bool narrow = m_size <= 0xffff;
    for (quint32 off : m_checkpoints) {
        if (narrow) {
            const quint16 o = quint16(off);
            append(&o, 2);
        } else {
            append(&off, 4);
        }
    }
}

// ---- reading ----

const uchar *skipCell(const uchar *p)
{
    const uchar t = *p++;
    // Tag ranges are tested from the top: short texts first, then single-byte small integers. Tags
    // without a payload (empty, null, the booleans) fall to the default and take one byte.
    if (t >= TagShortText)
        return p + (t & 0x7f);
    if (t >= TagSmallInt)
        return p;
    switch (t) {
    case TagInt:
    case TagFloatInt:
    case TagDateTime:
        // A varint is skipped by scanning for the first byte whose high bit is clear, without
        // decoding it.
        while (*p++ & 0x80) {}
        return p;
    case TagFloat: return p + 8;
    case TagText:
    case TagBytes: {
        quint64 len;
        p = readVarint(p, len);
        return p + len;
    }
    default: return p;
    }
}

const uchar *cellAt(Record r, int cellCount, int index)
{
    const uchar *p = r.data;
    // Checkpoint slot k - 1 holds the offset of cell k * kCheckpointStride. For example, index 2 *
    // kCheckpointStride + 3 jumps to the offset in slot 1 and then skips 3 cells; indexes below
    // kCheckpointStride start at the first cell.
    const int checkpoint = index / kCheckpointStride;
    if (checkpoint > 0) {
        // The table holds (cellCount - 1) / kCheckpointStride entries at the record's end.
        const quint32 count = quint32(cellCount - 1) / kCheckpointStride;
        if (r.size - 2 * count <= 0xffff) {
            quint16 off;
            std::memcpy(&off, r.data + (r.size - 2 * count) + 2 * (checkpoint - 1), 2);
            p += off;
        } else {
            quint32 off;
            std::memcpy(&off, r.data + (r.size - 4 * count) + 4 * (checkpoint - 1), 4);
            p += off;
        }
    }
    for (int i = checkpoint * kCheckpointStride; i < index; ++i)
        p = skipCell(p);
    return p;
}

// Text and byte cells point into the record, so a CellView is valid only while the record's block
// lives; toValue copies the data out.
CellView viewCell(const uchar *p)
{
    CellView c;
    const uchar t = *p++;
    if (t >= TagShortText) {
        c.type = ValueType::Text;
        c.s = reinterpret_cast<const char *>(p);
        c.len = t & 0x7f;
        return c;
    }
    if (t >= TagSmallInt) {
        c.type = ValueType::Int;
        c.i = qint64(t - TagSmallInt) + kSmallIntMin;
        return c;
    }
    quint64 u;
    switch (t) {
    case TagEmpty: c.type = ValueType::Empty; break;
    case TagNull: c.type = ValueType::Null; break;
    case TagFalse:
    case TagTrue:
        c.type = ValueType::Bool;
        c.b = t == TagTrue;
        break;
    case TagInt:
        readVarint(p, u);
        c.type = ValueType::Int;
        c.i = unzigzag(u);
        break;
    case TagFloatInt:
        readVarint(p, u);
        c.type = ValueType::Float;
        c.d = double(unzigzag(u));
        break;
    case TagFloat:
        c.type = ValueType::Float;
        std::memcpy(&c.d, p, 8);
        break;
    case TagDateTime:
        readVarint(p, u);
        c.type = ValueType::DateTime;
        c.i = unzigzag(u);
        break;
    case TagText:
    case TagBytes:
        p = readVarint(p, u);
        c.type = t == TagText ? ValueType::Text : ValueType::Bytes;
        c.s = reinterpret_cast<const char *>(p);
        c.len = qsizetype(u);
        break;
    default: break;
    }
    return c;
}

Value CellView::toValue() const
{
    switch (type) {
    case ValueType::Empty: return Value();
    case ValueType::Null: return Value::null();
    case ValueType::Bool: return Value(b);
    case ValueType::Int: return Value(i);
    case ValueType::Float: return Value(d);
    case ValueType::Text: return Value(QString::fromUtf8(s, len));
    case ValueType::DateTime: return Value(DateTime{i});
    case ValueType::Bytes: return Value::bytes(QByteArray(s, len));
    }
    return Value();
}

bool isAscii(const char *s, qsizetype n)
{
    const uchar *p = reinterpret_cast<const uchar *>(s);
    const uchar *e = p + n;
    // Eight bytes are tested at a time: any high bit in the word means a non-ASCII byte.
    while (e - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL)
            return false;
        p += 8;
    }
    while (p < e)
        if (*p++ & 0x80)
            return false;
    return true;
}

bool isValidUtf8(const char *s, qsizetype n)
{
    // RFC 3629 well-formedness: no overlong forms, no surrogates, nothing above U+10FFFF.
    const uchar *p = reinterpret_cast<const uchar *>(s);
    const uchar *e = p + n;
    auto cont = [](uchar b) { return (b & 0xc0) == 0x80; };
    while (p < e) {
        // Pure-ASCII stretches are skipped eight bytes at a time.
        if (e - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            if (!(w & 0x8080808080808080ULL)) {
                p += 8;
                continue;
            }
        }
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c >= 0xc2 && c <= 0xdf) {
            if (e - p < 2 || !cont(p[1]))
                return false;
            p += 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            if (e - p < 3 || !cont(p[1]) || !cont(p[2]))
                return false;
            // After 0xe0 a second byte below 0xa0 would be overlong; after 0xed one above 0x9f
            // would encode a surrogate (U+D800 to U+DFFF).
            if ((c == 0xe0 && p[1] < 0xa0) || (c == 0xed && p[1] > 0x9f))
                return false;
            p += 3;
        } else if (c >= 0xf0 && c <= 0xf4) {
            if (e - p < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3]))
                return false;
            // After 0xf0 a second byte below 0x90 would be overlong; after 0xf4 one above 0x8f
            // would go past U+10FFFF.
            if ((c == 0xf0 && p[1] < 0x90) || (c == 0xf4 && p[1] > 0x8f))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Decodes without validating. With fold, ASCII capitals are lowered directly and every other code
// point goes through QChar::toCaseFolded. Code points above U+FFFF become surrogate pairs; for
// example, U+1F600 becomes 0xD83D 0xDE00.
void appendUtf16(std::u16string &out, const char *s, qsizetype n, bool fold)
{
    const uchar *p = reinterpret_cast<const uchar *>(s);
    const uchar *e = p + n;
    while (p < e) {
        const uchar c = *p;
        if (c < 0x80) {
            out.push_back(char16_t(fold && c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++p;
            continue;
        }
        char32_t cp;
        int len;
        if ((c & 0xe0) == 0xc0) {
            cp = c & 0x1f;
            len = 2;
        } else if ((c & 0xf0) == 0xe0) {
            cp = c & 0x0f;
            len = 3;
        } else {
            cp = c & 0x07;
            len = 4;
        }
        if (e - p < len) // stored texts are valid UTF-8; stop rather than read past a bad one
            break;
        for (int i = 1; i < len; ++i)
            cp = (cp << 6) | (p[i] & 0x3f);
        p += len;
        if (fold)
            cp = QChar::toCaseFolded(cp);
        if (cp >= 0x10000) {
            out.push_back(QChar::highSurrogate(cp));
            out.push_back(QChar::lowSurrogate(cp));
        } else {
            out.push_back(char16_t(cp));
        }
    }
}

// ---- protocol values ----

namespace {

// The common cells of a reply, read straight from the bytes; false leaves everything else (and
// every error) to the general path below.
inline bool readCellFast(CborReader &r, RecordBuilder &b, FieldType type)
{
    // Returning false never advances the reader, so the general path re-reads the same value from
    // the same position.
    const qsizetype left = r.remaining();
    if (left < 1)
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(r.current());
    const uchar ib = p[0];
    switch (ib >> 5) {
    case 0:   // unsigned integer
    case 1: { // negative integer
        if (!isIntegerField(type))
            return false;
        const uchar info = ib & 0x1f;
        quint64 v;
        qsizetype n;
        // Only arguments of up to 4 bytes are handled here; 8-byte integers go to the general
        // path.
        if (info < 24) {
            v = info;
            n = 1;
        } else if (info == 24 && left >= 2) {
            v = p[1];
            n = 2;
        } else if (info == 25 && left >= 3) {
            v = (quint64(p[1]) << 8) | p[2];
            n = 3;
        } else if (info == 26 && left >= 5) {
            v = (quint64(p[1]) << 24) | (quint64(p[2]) << 16) | (quint64(p[3]) << 8) | p[4];
            n = 5;
        } else {
            return false;
        }
        // A negative CBOR integer carries -1 - v; for example, 0x38 0x63 gives -1 - 99 = -100.
        b.integer(ib >> 5 ? -1 - qint64(v) : qint64(v));
        r.advance(n);
        return true;
    }
    case 3: { // definite text
        // Blob fields accept text here too; texts whose length needs more than two bytes, or that
        // are not valid UTF-8, are left to the general path, which reports the error.
        if (!isTextField(type) && type != FieldType::Blob)
            return false;
        const uchar info = ib & 0x1f;
        qsizetype len, head;
        if (info < 24) {
            len = info;
            head = 1;
        } else if (info == 24 && left >= 2) {
            len = p[1];
            head = 2;
        } else if (info == 25 && left >= 3) {
            len = (qsizetype(p[1]) << 8) | p[2];
            head = 3;
        } else {
            return false;
        }
        if (left - head < len)
            return false;
        const char *t = reinterpret_cast<const char *>(p + head);
        if (!isValidUtf8(t, len))
            return false;
        b.text(t, len);
        r.advance(head + len);
        return true;
    }
    case 6: // tag 0 over the 24-character wire form of a date-time
        // Only the exact form is taken: tag 0 (0xc0) followed by a text head 0x78 whose one-byte
        // length equals kIsoLength.
        if (ib != 0xc0 || !isDateField(type) || left < 3 + DateTime::kIsoLength || p[1] != 0x78
            || p[2] != DateTime::kIsoLength)
            return false;
        if (const auto dt = DateTime::fromIsoUtf8(reinterpret_cast<const char *>(p + 3), DateTime::kIsoLength)) {
            b.dateTime(dt->ms);
            r.advance(3 + DateTime::kIsoLength);
            return true;
        }
        return false;
    case 7:
        switch (ib) {
        // 0xf6 is null and 0xf7 is undefined, which becomes the empty value.
        case 0xf6: b.null(); break;
        case 0xf7: b.empty(); break;
        case 0xf4:
        case 0xf5:
            if (type != FieldType::Boolean)
                return false;
            b.boolean(ib == 0xf5);
            break;
        case 0xfb: {
            if (!isFloatField(type) || left < 9)
                return false;
            // A CBOR double is big-endian; building u most significant byte first and copying its
            // bits into d gives the native double.
            quint64 u = 0;
            for (int i = 1; i <= 8; ++i)
                u = (u << 8) | p[i];
            double d;
            std::memcpy(&d, &u, 8);
            b.real(d);
            r.advance(9);
            return true;
        }
        default: return false;
        }
        r.advance(1);
        return true;
    default: return false;
    }
}

} // namespace

// Beyond the fast path, values are converted to the field type where that loses nothing. Integers
// go into float fields, and 0 or 1 into Boolean fields. Whole doubles below 9.2e18 go into integer
// fields. Plain text is parsed into date fields. Null and undefined fit every type, and anything
// else raises a wrong-type error naming the field.
void readCell(CborReader &r, RecordBuilder &b, FieldType type, const QString &fieldName)
{
    if (readCellFast(r, b, type))
        return;
    switch (r.peekType()) {
    case CborReader::Type::UInt:
    case CborReader::Type::NegInt: {
        const qint64 v = r.readInt();
        if (isFloatField(type))
            b.real(double(v));
        else if (isIntegerField(type))
            b.integer(v);
        else if (type == FieldType::Boolean && (v == 0 || v == 1))
            b.boolean(v == 1);
        else
            wrongType(r, fieldName);
        return;
    }
    case CborReader::Type::Float: {
        const double d = r.readDouble();
        if (isFloatField(type))
            b.real(d);
        else if (isIntegerField(type) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            b.integer(qint64(d));
        else
            wrongType(r, fieldName);
        return;
    }
    case CborReader::Type::True:
    case CborReader::Type::False: {
        const bool v = r.readBool();
        if (type != FieldType::Boolean)
            wrongType(r, fieldName);
        b.boolean(v);
        return;
    }
    case CborReader::Type::Null:
        r.readNull();
        b.null();
        return;
    case CborReader::Type::Undefined:
        r.readUndefined();
        b.empty();
        return;
    case CborReader::Type::Text: {
        if (!isTextField(type) && type != FieldType::Blob && !isDateField(type))
            wrongType(r, fieldName);
        // The copy lets the reader rewind when readTextUtf8 throws, as it does for an
        // indefinite-length text, and read the chunks with readText instead.
        const CborReader start = r;
        std::string_view t;
        QByteArray chunked;
        try {
            t = r.readTextUtf8();
        } catch (const CborError &) {
            r = start; // an indefinite-length text: read it the slow way
            chunked = r.readText().toUtf8();
            t = std::string_view(chunked.constData(), size_t(chunked.size()));
        }
        if (isDateField(type)) {
            const auto dt = DateTime::fromIsoUtf8(t.data(), qsizetype(t.size()));
            if (!dt)
                wrongType(r, fieldName);
            b.dateTime(dt->ms);
            return;
        }
        if (!isValidUtf8(t.data(), qsizetype(t.size())))
            r.fail("invalid UTF-8 text");
        b.text(t.data(), qsizetype(t.size()));
        return;
    }
    case CborReader::Type::Bytes: {
        if (type != FieldType::Blob)
            wrongType(r, fieldName);
        const QByteArray v = r.readBytes();
        b.bytes(v.constData(), v.size());
        return;
    }
    case CborReader::Type::Tag: {
        const quint64 tag = r.readTag();
        if (tag != 0 || !isDateField(type))
            wrongType(r, fieldName);
        const std::string_view t = r.readTextUtf8();
        const auto dt = DateTime::fromIsoUtf8(t.data(), qsizetype(t.size()));
        if (!dt)
            r.fail("invalid date-time text");
        b.dateTime(dt->ms);
        return;
    }
    default: wrongType(r, fieldName);
    }
}

// Each cell is written in a form that readCell accepts back for its own field type; date-times go
// out as tag 0 over the ISO text.
void writeCell(CborWriter &w, const uchar *cell)
{
    const CellView c = viewCell(cell);
    switch (c.type) {
    case ValueType::Empty: w.writeUndefined(); break;
    case ValueType::Null: w.writeNull(); break;
    case ValueType::Bool: w.writeBool(c.b); break;
    case ValueType::Int: w.writeInt(c.i); break;
    case ValueType::Float: w.writeDouble(c.d); break;
    case ValueType::Text: w.writeTextUtf8(c.s, c.len); break;
    case ValueType::DateTime: {
        char iso[DateTime::kIsoLength];
        DateTime{c.i}.writeIso(iso);
        w.writeTag(0);
        w.writeTextUtf8(iso, DateTime::kIsoLength);
        break;
    }
    case ValueType::Bytes: w.writeBytes(c.s, c.len); break;
    }
}

// ---- sort keys ----

void SortKeys::makeKey(Key &k, const CellView &c, bool caseInsensitive)
{
    // Ranks order kinds as empty, then null, then numbers, then text, then bytes. Booleans count
    // as 0 and 1, and date-times by their integer value, so they compare as numbers. All byte
    // values compare equal to one another.
    k = Key();
    switch (c.type) {
    case ValueType::Empty: k.rank = 0; break;
    case ValueType::Null: k.rank = 1; break;
    case ValueType::Bool:
    case ValueType::Int:
    case ValueType::DateTime:
        k.rank = 2;
        k.isInt = true;
        k.i = c.type == ValueType::Bool ? (c.b ? 1 : 0) : c.i;
        k.d = double(k.i);
        break;
    case ValueType::Float:
        k.rank = 2;
        k.d = c.d;
        break;
    case ValueType::Text:
        k.rank = 3;
        k.off = quint32(m_pool.size());
        appendUtf16(m_pool, c.s, c.len, caseInsensitive);
        k.len = quint32(m_pool.size() - k.off);
        break;
    case ValueType::Bytes: k.rank = 4; break;
    }
}

int SortKeys::compareKeys(const Key &a, const Key &b, const char16_t *pa, const char16_t *pb)
{
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 2) {
        // Two integer keys compare exactly. A mixed pair compares as doubles, which is why makeKey
        // also fills d for integers. A NaN compares equal to any number.
        if (a.isInt && b.isInt)
            return a.i < b.i ? -1 : (b.i < a.i ? 1 : 0);
        return a.d < b.d ? -1 : (b.d < a.d ? 1 : 0);
    }
    if (a.rank == 3) {
        // Texts compare by UTF-16 code units, already case-folded when the keys were made
        // case-insensitive.
        const std::u16string_view x(pa + a.off, a.len), y(pb + b.off, b.len);
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return 0;
}

int SortKeys::compare(size_t i, size_t j) const
{
    const char16_t *pool = m_pool.data();
    for (size_t c = 0; c < m_cols.size(); ++c) {
        // Keys are stored column by column, key c * m_n + i for row i. The first column that
        // differs decides, and its sign is flipped for a descending column.
        const int r = compareKeys(m_keys[c * m_n + i], m_keys[c * m_n + j], pool, pool);
        if (r != 0)
            return m_cols[c].descending ? -r : r;
    }
    return 0;
}

int SortKeys::compareCells(const CellView &a, const CellView &b, bool caseInsensitive)
{
    // A throwaway SortKeys supplies the pool. Pool pointers are taken only after both keys are
    // made, because the second makeKey may reallocate it.
    SortKeys tmp;
    Key ka, kb;
    tmp.makeKey(ka, a, caseInsensitive);
    tmp.makeKey(kb, b, caseInsensitive);
    return compareKeys(ka, kb, tmp.m_pool.data(), tmp.m_pool.data());
}

} // namespace vl::detail
