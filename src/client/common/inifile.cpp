/*
 * Holds an INI file as its raw lines, so setValue rewrites or inserts a single line and every
 * other line, comments included, is saved back as it was read. load normalises the text by
 * dropping a byte-order mark, turning CRLF into LF and dropping the empty piece after a final
 * newline. find walks the lines while tracking the current section to locate a key and the index
 * where a new key should go; value and setValue are built on it. save writes through QSaveFile, so
 * the file on disk is replaced only by a complete commit.
 */
#include "inifile.h"

#include "value.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vl {

namespace {

bool isComment(QStringView line)
{
    // Callers pass trimmed lines, so an indented comment is also recognised.
    return line.startsWith(u';') || line.startsWith(u'#');
}

std::optional<QString> sectionName(QStringView line)
{
    if (line.startsWith(u'[')) {
        // A '[' line with no ']' is not a header and is read as an ordinary line; "[]" gives an
        // empty section name.
        const qsizetype close = line.indexOf(u']');
        if (close > 0)
            return line.mid(1, close - 1).trimmed().toString();
    }
    return std::nullopt;
}

} // namespace

QString defaultIniPath()
{
    // completeBaseName drops only the last suffix, so "a.b.exe" gives "a.b.ini".
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::exists() const
{
    return QFileInfo(m_path).isFile();
}

void IniFile::load()
{
    m_lines.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать файл ") + m_path + QStringLiteral(": ") + file.errorString());
    QString text = QString::fromUtf8(file.readAll());
    // Without this, a mark written by an editor would sit in front of the first '[' and that
    // header would not be recognised.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lines = text.split(u'\n');
    // "a\nb\n" splits into "a", "b" and ""; dropping the last piece lets save, which ends every
    // line with '\n', write the same text back.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

void IniFile::save() const
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Не удалось записать файл ") + m_path + QStringLiteral(": ") + file.errorString());
    for (const QString &line : m_lines) {
        file.write(line.toUtf8());
        file.write("\n");
    }
    if (!file.commit())
        throw Error(QStringLiteral("Не удалось записать файл ") + m_path + QStringLiteral(": ") + file.errorString());
}

qsizetype IniFile::find(const QString &section, const QString &key, qsizetype *sectionEnd) const
{
    bool inSection = false;
    qsizetype found = -1;
    *sectionEnd = -1;
    // A repeated section header switches back into that section, so keys under every copy count;
    // the first match wins.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QStringView line = QStringView(m_lines.at(i)).trimmed();
        if (auto name = sectionName(line)) {
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.isEmpty() || isComment(line))
            continue;
        *sectionEnd = i + 1;
        const qsizetype eq = line.indexOf(u'=');
        // A line without '=' is a key with an empty value.
        const QStringView name = eq < 0 ? line : line.left(eq).trimmed();
        if (found < 0 && name.compare(key, Qt::CaseInsensitive) == 0)
            found = i;
    }
    // A section with no keys yet: insert right after its header.
    if (*sectionEnd < 0) {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            auto name = sectionName(QStringView(m_lines.at(i)).trimmed());
            if (name && name->compare(section, Qt::CaseInsensitive) == 0) {
                *sectionEnd = i + 1;
                break;
            }
        }
    }
    return found;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return value(section, key).has_value();
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    // Only the key's line index is needed here; end is ignored.
    qsizetype end = 0;
    const qsizetype i = find(section, key, &end);
    if (i < 0)
        return std::nullopt;
    const QString &line = m_lines.at(i);
    const qsizetype eq = line.indexOf(u'=');
    // A bare key counts as present with an empty value, so contains returns true for it.
    if (eq < 0)
        return QString();
    QString v = line.mid(eq + 1).trimmed();
    // "\"a b\"" reads as a b, while "\"x" keeps its single quote mark, because both ends must hold
    // the same quote.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    QString flat = value;
    // A line break would split the value, and the next load would read the rest as separate lines.
    flat.replace(u'\r', u' ').replace(u'\n', u' '); // one line per key, whatever was typed
    const QString line = key + u'=' + flat;
    qsizetype end = 0;
    const qsizetype i = find(section, key, &end);
    if (i >= 0) {
        // The whole line is replaced, so the key takes the spelling passed here and any quotes the
        // old value had are lost.
        m_lines[i] = line;
    } else if (end >= 0) {
        m_lines.insert(end, line);
    } else {
        // A blank line separates the new section from the previous text unless the file already
        // ends with one.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
    }
}

} // namespace vl
