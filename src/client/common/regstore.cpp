/*
 * Maps registry-style key paths, which must begin with the program's root segments, onto QSettings
 * groups in native format, either in the program's user-scope settings or in a named file. groupOf
 * checks and strips the root and escapes each segment; path appends the escaped value name. Reads
 * turn the stored QVariant into a Value or a typed optional, treating canonical integer strings as
 * ints and 8-byte arrays as doubles from writeFloat. A key outside the root makes reads and
 * existence checks return empty results, while writes and deleteKey let the Error escape.
 * registry() returns the store installed by the innermost ScopedRegistry, or else a static
 * user-scope store.
 */
#include "regstore.h"

#include <QSettings>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace vl {

namespace {

// Not owned; ScopedRegistry sets and restores it in stack order.
RegistryStore *g_installed = nullptr;

const QStringList &rootSegments()
{
    static const QStringList segments{QStringLiteral("SOFTWARE"), QStringLiteral("Dunmere"),
                                      QStringLiteral("Vorlenta")};
    return segments;
}

// QSettings takes '/' and '\' as separators of its own; a name that carries them (a column
// title, say) is percent-escaped so that it stays one name.
QString escapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == u'%')
            out += u"%25";
        else if (c == u'/')
            out += u"%2F";
        else if (c == u'\\')
            out += u"%5C";
        else
            out += c;
    }
    return out;
}

QString unescapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Near the end mid returns fewer than three characters and no code matches; "a%2Fb" gives
        // "a/b", while an unknown code such as "%41" is copied unchanged.
        const QStringView code = QStringView(name).mid(i, 3);
        if (code == u"%25" || code == u"%2F" || code == u"%5C") {
            out += code == u"%25" ? u'%' : code == u"%2F" ? u'/' : u'\\';
            i += 2;
        } else {
            out += name.at(i);
        }
    }
    return out;
}

// The group of a registry key: the segments below the program's root, '/'-joined.
QString groupOf(const QString &key)
{
    // Empty parts are skipped, so "\SOFTWARE\Dunmere\Vorlenta\Grid\Cols" and the same path with
    // doubled backslashes both give "Grid/Cols"; root segments compare without case.
    QStringList segments = key.split(u'\\', Qt::SkipEmptyParts);
    const QStringList &root = rootSegments();
    bool underRoot = segments.size() >= root.size();
    for (int i = 0; underRoot && i < root.size(); ++i)
        underRoot = segments.at(i).compare(root.at(i), Qt::CaseInsensitive) == 0;
    if (!underRoot)
        throw Error(QStringLiteral("Раздел реестра вне ключа программы: ") + key);
    // The root key itself leaves no segments and maps to the empty top-level group.
    segments.remove(0, root.size());
    for (QString &s : segments)
        s = escapeName(s);
    return segments.join(u'/');
}

bool isCanonicalInt32(const QString &text, qint32 *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // The round trip rejects text that toInt accepts but would not write back the same way; "007"
    // parses as 7 but stays text.
    if (!ok || QString::number(v) != text)
        return false;
    *out = v;
    return true;
}

} // namespace

QString regRoot()
{
    // Gives "\SOFTWARE\Dunmere\Vorlenta", the prefix that groupOf requires.
    return QStringLiteral("\\") + rootSegments().join(u'\\');
}

QString regKey(const QString &subKey)
{
    return regRoot() + u'\\' + subKey;
}

RegistryStore::RegistryStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dunmere"),
                                             QStringLiteral("Vorlenta")))
{}

RegistryStore::RegistryStore(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::NativeFormat))
{}

RegistryStore::~RegistryStore() = default;

QString RegistryStore::fileName() const
{
    return m_settings->fileName();
}

QString RegistryStore::path(const QString &key, const QString &name) const
{
    const QString group = groupOf(key);
    // In the root key the value sits at the top level, with no group prefix.
    return group.isEmpty() ? escapeName(name) : group + u'/' + escapeName(name);
}

bool RegistryStore::keyExists(const QString &key) const
{
    try {
        // groupOf throws before beginGroup runs, so the catch path never leaves a group open.
        m_settings->beginGroup(groupOf(key));
    } catch (const Error &) {
        return false;
    }
    // A key counts as existing only if it holds at least one value or subkey.
    const bool exists = !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    m_settings->endGroup();
    return exists;
}

bool RegistryStore::valueExists(const QString &key, const QString &name) const
{
    try {
        return m_settings->contains(path(key, name));
    } catch (const Error &) {
        return false;
    }
}

QStringList RegistryStore::valueNames(const QString &key) const
{
    QStringList names;
    try {
        m_settings->beginGroup(groupOf(key));
    } catch (const Error &) {
        return names;
    }
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    for (const QString &k : keys)
        names.append(unescapeName(k));
    return names;
}

Value RegistryStore::readValue(const QString &key, const QString &name) const
{
    QVariant v;
    try {
        v = m_settings->value(path(key, name));
    } catch (const Error &) {
        return Value::null();
    }
    // A string that is a canonical 32-bit integer reads back as an Int, so "42" gives 42 while
    // "042" stays text.
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString text = v.toString();
        qint32 i = 0;
        if (isCanonicalInt32(text, &i))
            return Value(i);
        return Value(text);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return Value(qint64(v.toLongLong()));
    // Booleans become 1 or 0, matching what writeBool stores.
    case QMetaType::Bool: return Value(v.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float: return Value(v.toDouble());
    case QMetaType::QByteArray:
        // Only an 8-byte array, the form writeFloat stores, becomes a double; any other byte array
        // reads as null.
        if (auto d = readFloat(key, name))
            return Value(*d);
        return Value::null();
    default: return Value::null();
    }
}

std::optional<qint32> RegistryStore::readInteger(const QString &key, const QString &name) const
{
    const Value v = readValue(key, name);
    // readValue can produce a wider integer, so values outside the 32-bit range give nullopt
    // rather than being truncated.
    if (v.type() == ValueType::Int && v.toInt() >= std::numeric_limits<qint32>::min()
        && v.toInt() <= std::numeric_limits<qint32>::max())
        return qint32(v.toInt());
    return std::nullopt;
}

std::optional<bool> RegistryStore::readBool(const QString &key, const QString &name) const
{
    const Value v = readValue(key, name);
    // Any non-zero integer reads as true.
    if (v.type() == ValueType::Int)
        return v.toInt() != 0;
    // A file edited by hand may say true or false.
    if (const QString *text = v.textPtr()) {
        if (text->compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (text->compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

std::optional<QString> RegistryStore::readString(const QString &key, const QString &name) const
{
    QVariant v;
    try {
        v = m_settings->value(path(key, name));
    } catch (const Error &) {
        return std::nullopt;
    }
    // Byte arrays and lists are not text, while numbers are converted, so a stored 5 reads as "5".
    if (!v.isValid() || v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QStringList)
        return std::nullopt;
    return v.toString();
}

std::optional<double> RegistryStore::readFloat(const QString &key, const QString &name) const
{
    QVariant v;
    try {
        v = m_settings->value(path(key, name));
    } catch (const Error &) {
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return v.toDouble();
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = v.toByteArray();
    // Exactly eight bytes are needed, decoded as the little-endian bit pattern that writeFloat
    // stores.
    if (bytes.size() != int(sizeof(double)))
        return std::nullopt;
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void RegistryStore::writeInteger(const QString &key, const QString &name, qint32 value)
{
    m_settings->setValue(path(key, name), int(value));
}

void RegistryStore::writeBool(const QString &key, const QString &name, bool value)
{
    // Stored as an integer, so readBool and readInteger both read it back.
    writeInteger(key, name, value ? 1 : 0);
}

void RegistryStore::writeString(const QString &key, const QString &name, const QString &value)
{
    m_settings->setValue(path(key, name), value);
}

void RegistryStore::writeFloat(const QString &key, const QString &name, double value)
{
    quint64 bits = 0;
    // The double's bit pattern is stored as eight little-endian bytes, so the value round-trips
    // exactly whatever the host byte order.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(int(sizeof bits), Qt::Uninitialized);
    qToLittleEndian(bits, bytes.data());
    m_settings->setValue(path(key, name), bytes);
}

void RegistryStore::deleteValue(const QString &key, const QString &name)
{
    m_settings->remove(path(key, name));
}

void RegistryStore::deleteKey(const QString &key)
{
    const QString group = groupOf(key);
    // Deleting the root key clears every setting in this store.
    if (group.isEmpty())
        m_settings->clear();
    else
        m_settings->remove(group);
}

void RegistryStore::flush()
{
    // Pending writes reach storage only here; the status check turns a failed write into an Error.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw Error(QStringLiteral("Не удалось сохранить настройки в файл ") + m_settings->fileName());
}

RegistryStore &registry()
{
    // Constructed on the first call to registry(), even if a store is installed at that time.
    static RegistryStore user;
    return g_installed ? *g_installed : user;
}

ScopedRegistry::ScopedRegistry(RegistryStore &store) : m_previous(g_installed)
{
    g_installed = &store;
}

ScopedRegistry::~ScopedRegistry()
{
    g_installed = m_previous;
}

} // namespace vl
