#pragma once
// The request that ends the upload worker, and the deadlines of its waits:
// after a request, a wait that belongs to a running exchange gets a short
// grace, every other wait ends at once.

#include <QDeadlineTimer>
#include <atomic>

class StopRequest
{
public:
    static constexpr int GraceMs = 1000;

    // Thread-safe; the first request fixes the start of the grace.
    void request();
    bool requested() const { return m_requestedAtMs.load() >= 0; }

    // True when a wait for the running exchange should end: its own deadline
    // passed, or the grace after a stop request did.
    bool exchangeWaitOver(const QDeadlineTimer &deadline) const;
    // True when a wait outside an exchange (connect, pause) should end.
    bool waitOver(const QDeadlineTimer &deadline) const;

private:
    std::atomic<qint64> m_requestedAtMs{-1};
};
