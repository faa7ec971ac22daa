#pragma once
// One drain pass: decodes the handed-over entries on a thread of its own and
// turns each into rows of logs on the thread that runs the pass, removing its
// received datagram in the same transaction.

#include "store/ReceivedStore.h"

#include <QList>
#include <QString>
#include <atomic>

class ActivityLog;
class RepeatedLines;

struct DrainOutcome
{
    // Entries not stored because the store failed, oldest first.
    QList<ReceivedStore::Entry> unstored;
    QString failure;
};

class DrainPass
{
public:
    // The line of a dropped contact goes through `drops`.
    DrainPass(QString databasePath, ActivityLog &log, RepeatedLines &drops, const std::atomic<bool> &devMode);

    // Processes `entries` (oldest first) from the newest entry to the oldest,
    // the records of one entry newest first. The contacts of an entry and the
    // removal of its received datagram are stored together or not at all, in
    // transactions of what the decoder has ready; an entry's lines follow its
    // commit. A store that fails ends the pass; that entry and the older ones
    // come back in the outcome.
    DrainOutcome run(const QList<ReceivedStore::Entry> &entries) const;

private:
    QString m_databasePath;
    ActivityLog &m_log;
    RepeatedLines &m_drops;
    const std::atomic<bool> &m_bolDevMode;
};
