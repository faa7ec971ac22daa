/*
 * Stores the time of the first stop request atomically, with -1 meaning none, and judges waits
 * against it.
 */
#include "upload/StopRequest.h"

namespace {
qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}
} // namespace

void StopRequest::request()
{
    qint64 notRequested = -1;
    // Swaps only from -1, so repeated requests keep the first time.
    m_requestedAtMs.compare_exchange_strong(notRequested, nowMs());
}

bool StopRequest::exchangeWaitOver(const QDeadlineTimer &deadline) const
{
    const qint64 requestedAt = m_requestedAtMs.load();
    return deadline.hasExpired() || (requestedAt >= 0 && nowMs() - requestedAt >= GraceMs);
}

bool StopRequest::waitOver(const QDeadlineTimer &deadline) const
{
    return deadline.hasExpired() || requested();
}
