#pragma once

#include <QString>

namespace vl::server {

// Argon2id password hashes (libsodium's crypto_pwhash_str). The cost of new hashes defaults to
// libsodium's "interactive" limits; VL_PWHASH_OPSLIMIT and VL_PWHASH_MEMLIMIT (bytes) change it,
// e.g. to make test databases quick to build. Verifying reads the cost from the stored hash.
QString hashPassword(const QString &password);
bool verifyPassword(const QString &hash, const QString &password);
// True when a stored hash was made with other limits than the current ones.
bool passwordNeedsRehash(const QString &hash);

} // namespace vl::server
