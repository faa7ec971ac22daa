/*
 * A bounded producer and consumer sharing one mutex and one condition variable. The constructor
 * starts a thread that decodes the entries newest first and queues each one through hand, which
 * waits while Capacity entries are ready. take moves everything ready to the consumer at once. The
 * destructor sets m_stopped, wakes both sides and joins the thread.
 */
#include "intake/DecodeStage.h"

// m_thread is declared last, so the mutex, queue and flags exist before the thread starts. The
// list is captured by copy, but devMode must outlive the stage.
DecodeStage::DecodeStage(const QStringList &entries, const std::atomic<bool> &devMode)
    : m_thread([this, entries, &devMode] { decode(entries, devMode); })
{}

DecodeStage::~DecodeStage()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DecodeStage::decode(const QStringList &entries, const std::atomic<bool> &devMode)
{
    for (qsizetype index = entries.size() - 1; index >= 0; --index) {
        DecodedEntry entry;
        // devMode is read once per entry, so a change applies from the next entry on, even within
        // the pass.
        for (EntryMapping &mapping : mapEntry(entries.at(index), devMode.load())) {
            QString line = mapping.record ? qsoLine(*mapping.record) : QString();
            entry.parts.append({std::move(mapping), std::move(line)});
        }
        // hand fails only after a stop; decoding then ends without setting m_finished.
        if (!hand(std::move(entry)))
            return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

bool DecodeStage::hand(DecodedEntry entry)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || m_ready.size() < Capacity; });
    if (m_stopped)
        return false;
    const bool wasEmpty = m_ready.empty();
    m_ready.push_back(std::move(entry));
    lock.unlock();
    // Only the consumer waits on an empty queue, so only that transition wakes it.
    if (wasEmpty)
        m_changed.notify_all();
    return true;
}

bool DecodeStage::take(std::deque<DecodedEntry> &batch)
{
    std::unique_lock lock(m_mutex);
    // Entries still waiting after m_finished are handed over; false comes only once the decoder
    // has finished and the queue is empty.
    m_changed.wait(lock, [this] { return m_finished || !m_ready.empty(); });
    if (m_ready.empty())
        return false;
    const bool wasFull = m_ready.size() >= Capacity;
    std::move(m_ready.begin(), m_ready.end(), std::back_inserter(batch));
    m_ready.clear();
    lock.unlock();
    // The decoder waits only on a full queue, so only then is it woken.
    if (wasFull)
        m_changed.notify_all();
    return true;
}
