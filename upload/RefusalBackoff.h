#pragma once
// The contacts the live server refused, held back from the next offers for a
// delay that doubles with each refusal. Kept in memory: a restart offers all.

#include <QHash>
#include <QtGlobal>

class RefusalBackoff
{
public:
    static constexpr qint64 FirstDelayMs = 60 * 1000;
    static constexpr qint64 MaxDelayMs = 30 * 60 * 1000;

    // The contact is not offered before its delay has passed.
    bool isHeld(qint64 id, qint64 nowMs) const;
    // How many contacts are held at `nowMs`.
    qsizetype heldCount(qint64 nowMs) const;
    // 1 min after the first refusal, then 2, 4, 8, 16 and 30 min at most.
    void refused(qint64 id, qint64 nowMs);
    // The contact was delivered.
    void forget(qint64 id) { m_held.remove(id); }

private:
    struct Hold
    {
        qint64 delayMs;
        qint64 untilMs;
    };
    QHash<qint64, Hold> m_held;
};
