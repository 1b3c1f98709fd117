// Dataset files: the dataset packet of the protocol after the self-described CBOR tag.
#include "dataset.h"

#include "datasetloader.h"
#include "datasetstore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace vl {

namespace {
// savePacket writes this format text and version, and loadPacket accepts a packet only when both
// match exactly; any other version is refused rather than read.
constexpr std::string_view kFormat = "vorlenta-dataset";
constexpr qint64 kVersion = 1;
} // namespace

// Serializes the open dataset into out as a tagged CBOR map with four keys: format, version,
// fields and rows. It builds everything in a local buffer and moves it into out only at the end,
// so out keeps its old contents if any step before that throws.
void ClientDataSet::savePacket(QByteArray &out)
{
    // Both checks run before anything is encoded; if either throws, out is left untouched.
    checkActive();
    checkBrowseMode();
    QByteArray buf;
    // The packet is a little larger than the stored records; reserve once instead of growing.
    buf.reserve(qsizetype(m_store->arena.bytesReserved() * 5 / 4) + 4096);
    CborWriter w(buf);
    w.writeTag(kSelfDescribeTag);
    w.writeMapHeader(4);
    w.writeTextUtf8("format");
    w.writeTextUtf8(kFormat);
    w.writeTextUtf8("version");
    w.writeUInt(kVersion);
    w.writeTextUtf8("fields");
    writeFieldDescs(w, m_store->fields);
    w.writeTextUtf8("rows");
    // Every row whatever the filter, in the order of the current index.
    const int n = m_store->cellCount();
    // The row count is m_order.size(), so only rows listed in the current index order are written,
    // each as an array of exactly n cells.
    w.writeArrayHeader(quint64(m_order.size()));
    for (quint32 row : m_order) {
        w.writeArrayHeader(quint64(n));
        // Cells lie back to back in the record encoding. writeCell reads at p without advancing
        // it, so skipCell moves p to the next cell. Only n cells are read, so the checkpoint table
        // at the end of the record is never touched.
        const uchar *p = m_store->rows[row].cur.data;
        for (int k = 0; k < n; ++k) {
            detail::writeCell(w, p);
            p = detail::skipCell(p);
        }
    }
    out = std::move(buf);
}

// Decodes into a separate Loader and installs its store only after every check has passed. Every
// CborError raised by the reader or the loader becomes an Error built by refuse, so callers see
// one error type.
void ClientDataSet::loadPacket(const QByteArray &data, const QString &source)
{
    // With a source, the message names that file; with an empty source, it speaks of a data
    // packet.
    auto refuse = [&](const QString &detail) -> Error {
        if (source.isEmpty())
            return Error(QStringLiteral("Данные не являются пакетом данных системы: %1").arg(detail));
        return Error(QStringLiteral("Файл %1 не является файлом данных системы: %2").arg(source, detail));
    };
    Loader loader;
    try {
        CborReader r(data);
        if (r.atEnd())
            throw refuse(QStringLiteral("файл пуст"));
        if (r.peekType() != CborReader::Type::Tag || r.readTag() != kSelfDescribeTag
            || r.peekType() != CborReader::Type::Map)
            throw refuse(QStringLiteral("неизвестный формат"));
        // A negative header means an indefinite-length map, so the loop below runs until the break
        // marker instead of counting pairs.
        const qint64 pairs = r.readMapHeader();
        bool formatOk = false, haveFields = false, haveRows = false;
        qint64 version = -1;
        std::optional<CborReader> rowsAt; // rows that came before the fields are decoded after
        for (qint64 i = 0; pairs < 0 ? !r.atBreak() : i < pairs; ++i) {
            if (r.peekType() != CborReader::Type::Text)
                throw refuse(QStringLiteral("неизвестный формат"));
            const std::string_view key = r.readTextUtf8();
            if (key == "format") {
                if (r.peekType() != CborReader::Type::Text || r.readTextUtf8() != kFormat)
                    throw refuse(QStringLiteral("неизвестный формат"));
                formatOk = true;
            } else if (key == "version") {
                // The version may come before the format key. A non-integer value makes readInt
                // throw a CborError, which the catch below turns into a refusal.
                version = r.readInt();
                if (version != kVersion)
                    throw refuse(QStringLiteral("версия %1 не поддерживается").arg(version));
            } else if (key == "fields") {
                if (haveFields)
                    throw refuse(QStringLiteral("описание полей встречается дважды"));
                loader.beginPacket(readFieldDescs(r));
                haveFields = true;
            } else if (key == "rows") {
                if (haveRows)
                    throw refuse(QStringLiteral("строки встречаются дважды"));
                haveRows = true;
                // Rows are decoded in place only when the format is already confirmed and the
                // fields are known. Otherwise a copy of the reader is kept at the rows value, the
                // main reader skips past it, and the copy is replayed after the loop.
                if (haveFields && formatOk) {
                    loader.readRows(r);
                } else {
                    rowsAt = r;
                    r.skip();
                }
            } else {
                // Unknown keys are skipped whole, so a packet that adds keys still loads.
                r.skip(); // keys of later minor additions
            }
        }
        if (pairs < 0)
            r.readBreak();
        if (!r.atEnd())
            throw refuse(QStringLiteral("лишние данные в конце файла"));
        // version < 0 can only mean the version key was missing, because a present but different
        // version has already thrown.
        if (!formatOk || version < 0)
            throw refuse(QStringLiteral("неизвестный формат"));
        if (!haveFields || !haveRows)
            throw refuse(QStringLiteral("нет описания полей или строк"));
        // Deferred rows are decoded last, after every structural check, using the field list that
        // beginPacket stored.
        if (rowsAt)
            loader.readRows(*rowsAt);
    } catch (const CborError &e) {
        // The decoder's own message becomes the detail text of the refusal.
        throw refuse(e.message());
    }
    // Decoded completely: only now does the dataset change.
    install(std::move(loader.store), 0);
}

// The packet is built before the file is opened, so a serialization failure never touches the
// file. QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
// write leaves any existing file in place.
void ClientDataSet::saveToFile(const QString &path)
{
    QByteArray data;
    savePacket(data);
    QSaveFile f(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Не удалось записать файл %1: %2").arg(shown, f.errorString()));
    // A short write and a failed commit are reported the same way, with the device's error text.
    if (f.write(data) != data.size() || !f.commit())
        throw Error(QStringLiteral("Не удалось записать файл %1: %2").arg(shown, f.errorString()));
}

// Reads the whole file into memory and hands it to loadPacket with the native-separator path as
// source, so decoding errors name the file the way the user sees it.
void ClientDataSet::loadFromFile(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1: %2").arg(shown, f.errorString()));
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Не удалось прочитать файл %1: %2").arg(shown, f.errorString()));
    loadPacket(data, shown);
}

} // namespace vl
