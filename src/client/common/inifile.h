#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vl {

// The INI file beside the executable: its folder, its name with ".ini" ("vorlenta" reads
// "vorlenta.ini").
QString defaultIniPath();

// A small INI file as the program's configuration uses it: sections in brackets, "key=value"
// lines, ';' or '#' comments. Section and key names compare without regard to case; values are
// trimmed and lose one pair of enclosing quotes. A value is the whole rest of its line, commas
// included. Writing keeps every other line of the file as it was.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }
    bool exists() const;

    // Reads the file; a missing file reads as empty. Throws Error when it cannot be read.
    void load();
    // Writes the file; throws Error when it cannot be written.
    void save() const;

    bool contains(const QString &section, const QString &key) const;
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue) const;
    void setValue(const QString &section, const QString &key, const QString &value);

private:
    // Index of the key's line, or -1; sectionEnd receives the index after the section's last
    // line (-1 when the section is missing).
    qsizetype find(const QString &section, const QString &key, qsizetype *sectionEnd) const;

    QString m_path;
    QStringList m_lines;
};

} // namespace vl
