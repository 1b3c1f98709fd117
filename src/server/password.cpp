/*
 * Hashes and checks passwords in libsodium's crypto_pwhash string form, with cost limits worked
 * out once per process. Each public function calls limits() first, so sodium_init has run before
 * any other libsodium call.
 */
#include "password.h"

#include "db.h"

#include <QByteArray>

#include <algorithm>
#include <sodium.h>

namespace vl::server {

namespace {

struct Limits {
    unsigned long long ops;
    size_t mem;
};

Limits limits()
{
    // A static local's initialiser runs once, even with concurrent callers; if it throws, the next
    // call tries it again.
    static const Limits l = [] {
        if (sodium_init() < 0)
            throw Error(QStringLiteral("libsodium cannot be initialised"));
        Limits r{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
        bool ok = false;
        const qulonglong ops = qEnvironmentVariable("VL_PWHASH_OPSLIMIT").toULongLong(&ok);
        // An unset or non-numeric variable leaves ok false and keeps the default; a number outside
        // libsodium's range is pulled to its nearest end.
        if (ok)
            r.ops = std::clamp<qulonglong>(ops, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_OPSLIMIT_SENSITIVE);
        const qulonglong mem = qEnvironmentVariable("VL_PWHASH_MEMLIMIT").toULongLong(&ok);
        if (ok)
            r.mem = size_t(std::clamp<qulonglong>(mem, crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_MEMLIMIT_SENSITIVE));
        return r;
    }();
    return l;
}

} // namespace

QString hashPassword(const QString &password)
{
    const Limits l = limits();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), l.ops, l.mem) != 0)
        throw Error(QStringLiteral("password hashing ran out of memory"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &hash, const QString &password)
{
    limits(); // sodium_init
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    // The verifier reads a zero-terminated string of fewer than crypto_pwhash_STRBYTES bytes, so
    // longer hashes are refused up front, as are empty ones.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

bool passwordNeedsRehash(const QString &hash)
{
    const Limits l = limits();
    const QByteArray h = hash.toLatin1();
    return crypto_pwhash_str_needs_rehash(h.constData(), l.ops, l.mem) != 0;
}

} // namespace vl::server
