#pragma once

// Internal storage of the client dataset: rows as compact byte records in an arena. Not part of
// the public interface; only the dataset sources include it.

#include "cbor.h"
#include "fielddef.h"
#include "value.h"

#include <QString>

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vl::detail {

// One cell is a tag byte and its payload. Small integers and short texts carry their value or
// length in the tag itself, which keeps the archive's many small ids and names compact.
enum CellTag : uchar {
    TagEmpty = 0,
    TagNull = 1,
    TagFalse = 2,
    TagTrue = 3,
    TagInt = 4,          // zigzag varint
    TagFloat = 5,        // 8 bytes, host order
    TagFloatInt = 6,     // a float holding a whole number, as a zigzag varint
    TagText = 7,         // varint length, UTF-8
    TagDateTime = 8,     // zigzag varint of milliseconds
    TagBytes = 9,        // varint length, bytes
    TagSmallInt = 0x20,  // 0x20..0x5f: integers kSmallIntMin..kSmallIntMax
    TagShortText = 0x80, // 0x80..0xff: a text of up to 127 bytes, its length in the low bits
};
constexpr int kSmallIntMin = -16;
constexpr int kSmallIntMax = 47;
// A record ends with the offsets of every kCheckpointStride-th cell, so reading field k skips
// at most kCheckpointStride - 1 cells.
constexpr int kCheckpointStride = 16;

struct Record {
    const uchar *data = nullptr;
    quint32 size = 0;
};

inline bool sameBytes(Record a, Record b)
{
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

// Chunked bump allocator for records. Blocks grow from small to 1 MiB so that the many small
// datasets of a window cost little; records are never moved, so their addresses stay valid.
class RecordArena {
public:
    Record add(const uchar *data, qsizetype size);
    qint64 bytesReserved() const { return m_reserved; }
    void clear();

private:
    std::vector<std::unique_ptr<uchar[]>> m_blocks;
    uchar *m_cur = nullptr;
    qsizetype m_left = 0;
    qsizetype m_nextBlock = 4096;
    qint64 m_reserved = 0;
};

// Builds one record, cell by cell, in a reusable buffer.
class RecordBuilder {
public:
    void begin(int cellCount);
    void empty()
    {
        beforeCell();
        put(TagEmpty);
    }
    void null()
    {
        beforeCell();
        put(TagNull);
    }
    void boolean(bool b)
    {
        beforeCell();
        put(b ? TagTrue : TagFalse);
    }
    void integer(qint64 v);
    void real(double d);
    void text(const char *utf8, qsizetype size);
    void dateTime(qint64 ms)
    {
        beforeCell();
        put(TagDateTime);
        varint(zigzag(ms));
    }
    void bytes(const char *data, qsizetype size);
    void value(const Value &v);
    // Copies one encoded cell as it is.
    void rawCell(const uchar *cell, qsizetype size)
    {
        beforeCell();
        append(cell, size);
    }
    // Appends the checkpoint table; data()/size() then hold the whole record.
    void finish();

    const uchar *data() const { return m_buf.data(); }
    qsizetype size() const { return qsizetype(m_size); }
    Record record() const { return {m_buf.data(), quint32(m_size)}; }

private:
    static quint64 zigzag(qint64 v) { return (quint64(v) << 1) ^ quint64(v >> 63); }
    Q_ALWAYS_INLINE void beforeCell()
    {
        if ((m_cell & (kCheckpointStride - 1)) == 0 && m_cell > 0) [[unlikely]]
            m_checkpoints.push_back(quint32(m_size));
        ++m_cell;
    }
    Q_ALWAYS_INLINE void ensure(size_t extra)
    {
        if (m_size + extra > m_buf.size()) [[unlikely]]
            m_buf.resize(std::max(m_buf.size() * 2, m_size + extra + 64));
    }
    Q_ALWAYS_INLINE void put(uchar b)
    {
        ensure(1);
        m_buf[m_size++] = b;
    }
    Q_ALWAYS_INLINE void append(const void *p, qsizetype n)
    {
        ensure(size_t(n));
        if (n)
            std::memcpy(m_buf.data() + m_size, p, size_t(n));
        m_size += size_t(n);
    }
    Q_ALWAYS_INLINE void varint(quint64 v)
    {
        ensure(10);
        while (v >= 0x80) {
            m_buf[m_size++] = uchar(v | 0x80);
            v >>= 7;
        }
        m_buf[m_size++] = uchar(v);
    }

    std::vector<uchar> m_buf;
    size_t m_size = 0;
    int m_cell = 0;
    int m_cells = 0;
    std::vector<quint32> m_checkpoints;
};

// A decoded cell that still points into its record (no allocation).
struct CellView {
    ValueType type = ValueType::Empty;
    bool b = false;
    qint64 i = 0;            // Int, DateTime (ms)
    double d = 0;            // Float
    const char *s = nullptr; // Text, Bytes
    qsizetype len = 0;

    std::string_view utf8() const { return {s, size_t(len)}; }
    Value toValue() const;
};

// Reading cells of a record with a known cell count.
const uchar *cellAt(Record r, int cellCount, int index);
const uchar *skipCell(const uchar *p);
CellView viewCell(const uchar *p);
inline Value decodeCell(const uchar *p)
{
    return viewCell(p).toValue();
}
inline CellView viewCell(Record r, int cellCount, int index)
{
    return viewCell(cellAt(r, cellCount, index));
}

bool isValidUtf8(const char *s, qsizetype n);
bool isAscii(const char *s, qsizetype n);

enum class RowStatus : quint8 {
    Unmodified,
    Modified,
    Inserted,
    Deleted, // still in the change log, no longer shown
    Gone,    // dropped for good (a merged deletion, an inserted row deleted again)
    Pending, // a new row not yet posted
};

struct RowSlot {
    Record cur;
    RowStatus status = RowStatus::Unmodified;
    bool passes = true; // passes the current filter
};

// Everything that a load replaces at once: the data field layout and the rows with their change
// log. A load decodes into a fresh Store and swaps it in only on success.
struct Store {
    QList<FieldDesc> fields;
    RecordArena arena;
    std::vector<RowSlot> rows;                     // indexed by row id (the bookmark)
    std::vector<quint32> natural;                  // row ids in load/insert order; deleted ones included
    std::unordered_map<quint32, Record> originals; // the row as loaded, for modified and deleted rows
    std::vector<quint32> changeLog;                // row ids in the order of their first change

    int cellCount() const { return int(fields.size()); }
    quint32 addRow(const RecordBuilder &b)
    {
        rows.push_back({arena.add(b.data(), b.size()), RowStatus::Unmodified, true});
        return quint32(rows.size() - 1);
    }
};

// Decodes one protocol value straight from CBOR into a cell, checking it against the field type.
void readCell(CborReader &r, RecordBuilder &b, FieldType type, const QString &fieldName);
// Writes one cell as a protocol value.
void writeCell(CborWriter &w, const uchar *cell);

// Sort keys, precomputed per row so that a sort compares plain numbers and case-folded texts.
struct SortColumn {
    int dataIndex = -1; // cell index in the record
    bool descending = false;
    bool caseInsensitive = false;
};

class SortKeys {
public:
    // Keys of `rows` (row ids); each row's record comes from `recordOf`.
    template <typename RecordOf>
    void build(const std::vector<quint32> &rows, const std::vector<SortColumn> &cols, int cellCount, RecordOf recordOf)
    {
        m_cols = cols;
        m_n = rows.size();
        m_keys.resize(m_n * cols.size());
        m_pool.clear();
        for (size_t c = 0; c < cols.size(); ++c)
            for (size_t i = 0; i < m_n; ++i)
                makeKey(m_keys[c * m_n + i], viewCell(recordOf(rows[i]), cellCount, cols[c].dataIndex),
                        cols[c].caseInsensitive);
    }
    // Compares entries i and j with the direction of each column applied.
    int compare(size_t i, size_t j) const;
    size_t size() const { return m_n; }

    // Single-value comparison with the same rules, for placing one row into a sorted order.
    static int compareCells(const CellView &a, const CellView &b, bool caseInsensitive);

private:
    struct Key {
        quint8 rank = 0;
        bool isInt = false;
        qint64 i = 0;
        double d = 0;
        quint32 off = 0;
        quint32 len = 0;
    };
    void makeKey(Key &k, const CellView &c, bool caseInsensitive);
    static int compareKeys(const Key &a, const Key &b, const char16_t *pa, const char16_t *pb);

    std::vector<SortColumn> m_cols;
    size_t m_n = 0;
    std::vector<Key> m_keys;
    std::u16string m_pool;
};

// Appends the UTF-16 form of UTF-8 text, case-folded when asked (for case-insensitive keys).
void appendUtf16(std::u16string &out, const char *s, qsizetype n, bool fold);

} // namespace vl::detail
