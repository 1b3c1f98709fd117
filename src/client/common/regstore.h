#pragma once

#include "value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace vl {

// The program's key in the user's settings. Every key the client uses lies below it and is
// written as a full path, as the windows name them: regKey(u"MainForm") gives
// "\SOFTWARE\Dunmere\Vorlenta\MainForm".
QString regRoot();
QString regKey(const QString &subKey);

// The user's settings as the registry model the client was designed for: keys holding named
// values of three kinds: integers (DWORD; Booleans as 0 or 1), texts and floating-point
// numbers. Realised with QSettings in its native format under organisation "Dunmere",
// application "Vorlenta". On platforms whose native store is a text file, integers and texts
// are both written as text; floating-point numbers are kept as 8 bytes of IEEE double, as the
// registry keeps them.
//
// Readers never fail: a missing key or value, or one of another kind, reads as nothing.
// Writers create what is missing; flush() reports a store that cannot be written.
class RegistryStore {
public:
    RegistryStore();                                 // the user's settings
    explicit RegistryStore(const QString &fileName); // a settings file of native format (tests)
    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    QString fileName() const;

    bool keyExists(const QString &key) const;
    bool valueExists(const QString &key, const QString &name) const;
    QStringList valueNames(const QString &key) const;

    std::optional<qint32> readInteger(const QString &key, const QString &name) const;
    std::optional<bool> readBool(const QString &key, const QString &name) const; // non-zero is true
    std::optional<QString> readString(const QString &key, const QString &name) const;
    std::optional<double> readFloat(const QString &key, const QString &name) const;
    // The value with its kind: a text gives Text, an integer Int, a floating-point number Float;
    // Null when missing.
    Value readValue(const QString &key, const QString &name) const;

    void writeInteger(const QString &key, const QString &name, qint32 value);
    void writeBool(const QString &key, const QString &name, bool value);
    void writeString(const QString &key, const QString &name, const QString &value);
    void writeFloat(const QString &key, const QString &name, double value);
    void deleteValue(const QString &key, const QString &name);
    void deleteKey(const QString &key);

    // Writes pending changes; throws Error when the store cannot be written.
    void flush();

private:
    QString path(const QString &key, const QString &name) const;
    std::unique_ptr<QSettings> m_settings;
};

// The store in use: the user's settings unless one was installed.
RegistryStore &registry();

// Installs a store for its lifetime (tests point the client at a temporary file).
class ScopedRegistry {
public:
    explicit ScopedRegistry(RegistryStore &store);
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry &) = delete;
    ScopedRegistry &operator=(const ScopedRegistry &) = delete;

private:
    RegistryStore *m_previous;
};

} // namespace vl
