/*
 * Keeps LoginThrottle's bookkeeping under one mutex. reserve hands each attempt a start slot and
 * moves the name's and the address's lines forward. failed counts a bad password and delays both
 * lines. succeeded clears a name that has not gone past its free failures. Stale entries are reset
 * when they are next used, and they are dropped in bulk only once a map holds at least kPruneAbove
 * keys.
 */
#include "throttle.h"

#include <QDateTime>

#include <algorithm>

namespace vl::server {

namespace {
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
constexpr qsizetype kPruneAbove = 10000;
} // namespace

// Returns zero while failures < free; otherwise it doubles baseDelay once per failure beyond free,
// capped at maxDelay. With the defaults (3 free, 500, 8000), 3 failures give 500, 5 give 2000, and
// 7 or more give 8000. The shift is limited to 20, so it cannot overflow.
qint64 LoginThrottle::delayFor(int failures, int free) const
{
    if (failures < free)
        return 0;
    const int steps = std::min(failures - free, 20);
    return std::min<qint64>(qint64(m_config.baseDelayMs) << steps, m_config.maxDelayMs);
}

LoginThrottle::Turn LoginThrottle::reserve(const QString &loginKey, const QString &peer)
{
    std::lock_guard lock(m_mutex);
    const qint64 now = nowMs();
    prune(m_users, now);
    prune(m_peers, now);
    Entry &u = m_users[loginKey];
    Entry &p = m_peers[peer];
    for (Entry *e : {&u, &p})
        if (e->failures > 0 && now - e->lastFailure > m_config.forgetAfterMs)
            *e = Entry{};
    const bool clean = p.failures == 0;
    // This is a reference, so the write below moves forward whichever line of the name this
    // address uses.
    qint64 &userLine = clean ? u.cleanNextAllowed : u.nextAllowed;
    const qint64 slot = std::max({now, userLine, p.nextAllowed});
    // A refusal returns before either line is moved, so a refused attempt takes no slot.
    if (slot - now > m_config.maxWaitMs)
        return {0, true, slot - now};
    const qint64 du = delayFor(u.failures, m_config.freeFailuresPerUser);
    const qint64 dp = delayFor(p.failures, m_config.freeFailuresPerPeer);
    if (du > 0)
        userLine = slot + du;
    if (dp > 0)
        p.nextAllowed = slot + dp;
    return {slot - now, false, 0};
}

void LoginThrottle::failed(const QString &loginKey, const QString &peer)
{
    std::lock_guard lock(m_mutex);
    const qint64 now = nowMs();
    prune(m_users, now);
    prune(m_peers, now);
    Entry &u = m_users[loginKey];
    Entry &p = m_peers[peer];
    ++u.failures;
    ++p.failures;
    u.lastFailure = p.lastFailure = now;
    u.nextAllowed = std::max(u.nextAllowed, now + delayFor(u.failures, m_config.freeFailuresPerUser));
    p.nextAllowed = std::max(p.nextAllowed, now + delayFor(p.failures, m_config.freeFailuresPerPeer));
}

void LoginThrottle::succeeded(const QString &loginKey)
{
    // The peer's count is kept: one good account must not reset guessing at others. Nor does the
    // real user's login reset the name while others are guessing it.
    std::lock_guard lock(m_mutex);
    const auto it = m_users.find(loginKey);
    if (it != m_users.end() && it->failures <= m_config.freeFailuresPerUser)
        m_users.erase(it);
}

void LoginThrottle::prune(QHash<QString, Entry> &map, qint64 now)
{
    if (map.size() < kPruneAbove)
        return;
    for (auto it = map.begin(); it != map.end();) {
        if (now - it->lastFailure > m_config.forgetAfterMs && it->nextAllowed < now)
            it = map.erase(it);
        else
            ++it;
    }
}

} // namespace vl::server
