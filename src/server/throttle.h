#pragma once

#include <QHash>
#include <QString>

#include <mutex>

namespace vl::server {

struct ThrottleConfig {
    int freeFailuresPerUser = 3;  // failures of one login name before attempts are spaced out
    int freeFailuresPerPeer = 10; // failures from one address (any login) before the same
    int baseDelayMs = 500;        // first delay; doubles with every further failure
    int maxDelayMs = 8000;
    int maxWaitMs = 30000; // an attempt that would wait longer is refused at once
    int forgetAfterMs = 15 * 60 * 1000;
};

// Slows down password guessing, per login name and per peer address. Shared by all sessions;
// the waiting happens on the session's own thread, so other sessions go on.
//
// After the free failures, the next attempt of that name (or address) may start only after a
// delay that doubles with each failure. Attempts that arrive together take turns: each one
// reserves the next slot, so parallel connections do not multiply the rate.
//
// An address without failures of its own takes its turn in a second line of the name, apart
// from the addresses that have been failing: someone guessing a name from elsewhere does not
// lock its real user out (he waits at most one delay), and guessing from fresh addresses only
// gets that second line's rate.
class LoginThrottle {
public:
    explicit LoginThrottle(ThrottleConfig config = {}) : m_config(config) {}

    // Milliseconds this attempt must wait before checking the password; when it would have to
    // wait longer than maxWaitMs it is refused, and retryAfterMs says when to come back.
    struct Turn {
        qint64 waitMs = 0;
        bool refused = false;
        qint64 retryAfterMs = 0;
    };
    Turn reserve(const QString &loginKey, const QString &peer);
    void failed(const QString &loginKey, const QString &peer);
    void succeeded(const QString &loginKey);

private:
    struct Entry {
        int failures = 0;
        qint64 nextAllowed = 0;
        qint64 cleanNextAllowed = 0; // the line of addresses without failures (names only)
        qint64 lastFailure = 0;
    };
    qint64 delayFor(int failures, int free) const;
    void prune(QHash<QString, Entry> &map, qint64 now);

    ThrottleConfig m_config;
    std::mutex m_mutex;
    QHash<QString, Entry> m_users;
    QHash<QString, Entry> m_peers;
};

} // namespace vl::server
