#pragma once
// Polling with a deadline for tests: runs the event loop until a condition
// holds, without a fixed sleep.

#include <QDeadlineTimer>
#include <QTest>

namespace TestSupport {

// Runs the event loop (deferred deletes too, as QTRY_* does) until
// `condition()` holds or `timeoutMs` has passed, asking it every `pollMs`;
// returns its last answer. A slow condition (a desktop tool) or one with an
// effect (a datagram sent each time) takes a longer step.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 10000, int pollMs = 10)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(int(qBound(qint64(0), deadline.remainingTime(), qint64(pollMs))));
    }
    return true;
}

} // namespace TestSupport
