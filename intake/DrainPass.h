#pragma once
// One drain pass: decodes the handed-over entries on a thread of its own and
// stores each contact as a row of logs on the thread that runs the pass.

#include <QString>
#include <QStringList>
#include <atomic>

class ActivityLog;
class RepeatedLines;

struct DrainOutcome
{
    // Entries not stored because the store failed, oldest first.
    QStringList unstored;
    QString failure;
};

class DrainPass
{
public:
    // The line of a dropped contact goes through `drops`.
    DrainPass(QString databasePath, ActivityLog &log, RepeatedLines &drops, const std::atomic<bool> &devMode);

    // Processes `tslLocalBuff` (oldest first) from the newest entry to the
    // oldest, the records of one entry newest first. A store that fails ends
    // the pass; that entry (without its records already stored) and the older
    // ones come back in the outcome.
    DrainOutcome run(QStringList tslLocalBuff) const;

private:
    QString m_databasePath;
    ActivityLog &m_log;
    RepeatedLines &m_drops;
    const std::atomic<bool> &m_bolDevMode;
};
