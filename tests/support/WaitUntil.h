#pragma once
// Polling with a deadline for tests: runs the event loop until a condition
// holds, without a fixed sleep.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace TestSupport {

// Processes events until `condition()` is true or `timeoutMs` has passed;
// returns the condition's last value.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

} // namespace TestSupport
