/*
 * Keeps one hold per contact in a hash; each refusal doubles the stored delay up to the cap, and
 * queries count only holds whose end has not come.
 */
#include "upload/RefusalBackoff.h"

#include <algorithm>

bool RefusalBackoff::isHeld(qint64 id, qint64 nowMs) const
{
    const auto hold = m_held.constFind(id);
    return hold != m_held.cend() && nowMs < hold->untilMs;
}

qsizetype RefusalBackoff::heldCount(qint64 nowMs) const
{
    return std::count_if(m_held.cbegin(), m_held.cend(),
                         [nowMs](const Hold &hold) { return nowMs < hold.untilMs; });
}

void RefusalBackoff::refused(qint64 id, qint64 nowMs, const QString &code, const QString &message)
{
    const auto earlier = m_held.constFind(id);
    // First 60000 ms, then 120000, 240000 and so on; 16 min doubled to 32 is capped at 30. An
    // expired entry stays until forget, so the next refusal keeps doubling.
    const qint64 delayMs =
        earlier == m_held.cend() ? FirstDelayMs : std::min(earlier->delayMs * 2, MaxDelayMs);
    m_held.insert(id, {delayMs, nowMs + delayMs, code, message});
}

QList<RefusalBackoff::Refusal> RefusalBackoff::held(qint64 nowMs) const
{
    QList<Refusal> refusals;
    for (auto hold = m_held.cbegin(); hold != m_held.cend(); ++hold) {
        if (nowMs < hold->untilMs)
            refusals.append({hold.key(), hold->code, hold->message, hold->untilMs});
    }
    return refusals;
}
