#pragma once
// The decode half of a drain pass: a thread of its own that maps the entries,
// newest first, onto contacts and hands them over in that order.

#include "intake/EntryMapping.h"

#include <QList>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// One part of an entry: a contact, or none, with the lines written before it
// and, with a contact, the QSO line that reports it once stored.
struct DecodedPart
{
    EntryMapping mapping;
    QString qsoLine;
};

// What one entry gives: its parts in order.
struct DecodedEntry
{
    QList<DecodedPart> parts;
};

class DecodeStage
{
public:
    // Starts decoding `entries` (oldest first) from the last one back.
    DecodeStage(const QStringList &entries, const std::atomic<bool> &devMode);
    // Stops decoding and waits for the thread.
    ~DecodeStage();
    DecodeStage(const DecodeStage &) = delete;
    DecodeStage &operator=(const DecodeStage &) = delete;

    // Appends to `batch` the entries decoded since the last call, waiting for
    // at least one; false once every entry has been handed over.
    bool take(std::deque<DecodedEntry> &batch);

private:
    void decode(const QStringList &entries, const std::atomic<bool> &devMode);
    bool hand(DecodedEntry entry);

    // Decoded entries wait here; a full queue makes the decoder wait, so a
    // large burst never holds more than this many entries decoded.
    static constexpr size_t Capacity = 256;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<DecodedEntry> m_ready;
    bool m_finished = false; // every entry is in m_ready
    bool m_stopped = false;  // the consumer wants no more
    std::thread m_thread;
};
