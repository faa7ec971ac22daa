/*
 * Receives contact datagrams and keeps each one's text in an in-memory buffer, with a parallel
 * list holding each text's row id in data.db, then hands the buffer to drain passes that store the
 * contacts. A short flush timer copies new texts into data.db soon after they arrive. The drain
 * timer starts one pass at a time on a worker thread, and the pass's outcome comes back to this
 * object's thread through a queued call. Entries a pass cannot store go back to the front of the
 * buffer. drainAtStart runs before the listener binds, and shutdown ends the worker, drains the
 * rest on the calling thread and spools what is only in memory.
 */
#include "intake/Intake.h"

#include "base/ActivityLog.h"
#include "intake/BytesToString.h"
#include "store/ExitSpool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace {

// Gives the count with its noun: 1 gives "1 contact", while 0 and 3 give "0 contacts" and "3
// contacts".
QString contactCount(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" contact") : QStringLiteral(" contacts"));
}

} // namespace

Intake::Intake(QString databasePath, ActivityLog &log, const std::atomic<bool> &devMode, QObject *parent)
    : QObject(parent)
    , m_databasePath(std::move(databasePath))
    , m_log(log)
    , m_bolDevMode(devMode)
    , m_repeatedLines(log)
{
    // Single shot: each arrival and each finished pass sets the next delay itself, through
    // restartDrainTimer or start.
    timerDataToLocalDB.setSingleShot(true);
    timerDataToLocalDB.setTimerType(Qt::PreciseTimer);
    connect(&timerDataToLocalDB, &QTimer::timeout, this, &Intake::TimerDataToDb);
    // Also single shot: after a failed flush the handler below doubles the interval (50, 100, 200,
    // 400, 800, then capped at 1000), and flushReceived sets it back to FlushIntervalMs once a
    // flush succeeds.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(FlushIntervalMs);
    // A file that stays locked or full is tried less and less often: a full
    // disk lets each attempt write every waiting entry before it fails.
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        if (!flushReceived())
            m_flushTimer.start(std::min(m_flushTimer.interval() * 2, MaxFlushRetryMs));
    });
    connect(&m_UDPServer, &UdpListener::datagramReceived, this, &Intake::UDPServerUDPRead);
    connect(&m_UDPServer, &UdpListener::receiveFailed, this, &Intake::UDPServerUDPException);
}

Intake::~Intake()
{
    shutdown();
}

bool Intake::listen(quint16 port, QString *error)
{
    return m_UDPServer.bind(port, error);
}

void Intake::stopListening()
{
    m_UDPServer.close();
}

void Intake::UDPServerUDPRead(const QByteArray &AData)
{
    // An empty conversion result is dropped before anything else, so it is neither relayed nor
    // buffered.
    QString raw = BytesToStringSafe(AData);
    if (raw.isEmpty())
        return;
    // Relays the raw bytes, not the converted text; 0, or any port outside 1..65535, turns
    // relaying off.
    if (intProxyUDPPort > 0 && intProxyUDPPort <= 65535)
        m_UDPServer.relay(AData, quint16(intProxyUDPPort));

    if (m_bolDevMode.load())
        m_log.StatusMsg(QStringLiteral("----------------- UDP RECEIVED -----------------"));
    // Carriage returns and line feeds are removed, so each buffered text is a single line.
    raw.remove(QLatin1Char('\r'));
    raw.remove(QLatin1Char('\n'));
    tslBufferUDPIn.append(raw);
    // Id 0 marks the entry as memory-only until flushReceived gives it its row in data.db.
    m_receivedIds.append(0);
    // Later datagrams do not restart a running flush timer, so the first unflushed datagram waits
    // at most one flush interval, and all that arrive meanwhile go into the same transaction.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
    Q_EMIT datagramBuffered();
    // Each arrival pushes the drain back by one interval, but never past MaxDrainDelayMs after the
    // oldest waiting entry.
    restartDrainTimer();
}

// One transaction for what arrived since the last flush. A busy time-out of 0
// keeps this thread off a lock that another connection holds: the entries
// wait in memory as before, and the next tick tries again.
bool Intake::flushReceived()
{
    QStringList texts;
    QList<qsizetype> positions;
    // Only entries with id 0 are collected; putBack can leave entries that already have rows after
    // m_firstUnflushed, and those are skipped here.
    for (qsizetype index = m_firstUnflushed; index < m_receivedIds.size(); ++index) {
        if (m_receivedIds.at(index) == 0) {
            texts.append(tslBufferUDPIn.at(index));
            positions.append(index);
        }
    }
    // Having nothing to write counts as success, so the retry handler does not lengthen the
    // interval.
    if (texts.isEmpty())
        return true;
    try {
        // The connection opens on the first flush and stays open until shutdown.
        if (!m_receivedDb.isOpen()) {
            m_receivedDb.open(m_databasePath);
            m_receivedDb.setBusyTimeout(0);
            m_receivedDb.leaveCheckpointsToOthers();
        }
        const QList<qint64> ids = ReceivedStore::add(m_receivedDb, texts);
        // The returned ids are matched to buffer positions in the order the texts were collected.
        for (qsizetype i = 0; i < positions.size(); ++i)
            m_receivedIds[positions.at(i)] = ids.at(i);
        // Every entry up to the end now has a row, so the next flush starts here.
        m_firstUnflushed = m_receivedIds.size();
        if (m_flushTimer.interval() != FlushIntervalMs)
            m_flushTimer.setInterval(FlushIntervalMs);
        return true;
    } catch (const DatabaseError &) {
        // Locked, busy or full: the drain pass that takes these entries
        // reports a store that keeps failing.
        return false;
    }
}

void Intake::restartDrainTimer()
{
    // The clock starts with the first entry that waits after a pass took the buffer; TimerDataToDb
    // invalidates it again.
    if (!m_oldestWaiting.isValid())
        m_oldestWaiting.start();
    const qint64 untilMaxDelay = MaxDrainDelayMs - m_oldestWaiting.elapsed();
    // Example: with a 1500 ms interval and the oldest entry 4200 ms old, the timer gets 800 ms;
    // once that entry is 5000 ms old or older, the clamp gives 0.
    timerDataToLocalDB.start(int(std::clamp<qint64>(untilMaxDelay, 0, m_drainInterval)));
}

void Intake::UDPServerUDPException(const QString &AMessage)
{
    const QString line = QStringLiteral("UDP Exception: ") + AMessage;
    // The line serves as its own reason, so only identical messages are collapsed into one count.
    m_repeatedLines.add(line, line);
}

QList<ReceivedStore::Entry> Intake::handOver()
{
    QList<ReceivedStore::Entry> entries;
    // Ids travel with their texts, so a pass can tell entries that have a row in data.db from
    // those only in memory.
    entries.reserve(tslBufferUDPIn.size());
    for (qsizetype index = 0; index < tslBufferUDPIn.size(); ++index)
        entries.append({m_receivedIds.at(index), tslBufferUDPIn.at(index)});
    tslBufferUDPIn.clear();
    m_receivedIds.clear();
    m_firstUnflushed = 0;
    // The buffer is now empty, so the flush timer has nothing left to write.
    m_flushTimer.stop();
    return entries;
}

// In front of what arrived meanwhile; those only in memory are flushed again.
void Intake::putBack(const QList<ReceivedStore::Entry> &entries)
{
    QStringList texts;
    QList<qint64> ids;
    for (const ReceivedStore::Entry &entry : entries) {
        texts.append(entry.text);
        ids.append(entry.id);
    }
    // Entries put back go first, so they stay ahead of the datagrams that arrived during the pass.
    tslBufferUDPIn = texts + tslBufferUDPIn;
    m_receivedIds = ids + m_receivedIds;
    const auto firstUnflushed = std::find(m_receivedIds.cbegin(), m_receivedIds.cend(), 0);
    // The first id 0 is where flushReceived must start; entries with rows keep their ids and are
    // not written again.
    m_firstUnflushed = firstUnflushed - m_receivedIds.cbegin();
    // After shutdown no flush timer starts, because the final pass or the spool takes the
    // remaining entries.
    if (firstUnflushed != m_receivedIds.cend() && !m_shutDown && !m_flushTimer.isActive())
        m_flushTimer.start();
}

// One pass at a time: a pass that cannot store gives its entries back to the
// front of the buffer, so a second pass running beside it could overtake them.
void Intake::TimerDataToDb()
{
    // A tick during a running pass only marks the drain as pending; passFinished schedules the
    // drain again if entries wait.
    if (m_passRunning) {
        m_drainPending = true;
        return;
    }
    if (tslBufferUDPIn.isEmpty())
        return;
    // What arrived since the last tick is in data.db before it is decoded,
    // unless the file cannot be written now; the pass then tries with its wait.
    flushReceived();
    // The pass takes the whole buffer, and the next datagram starts a fresh oldest-entry clock.
    QList<ReceivedStore::Entry> tslLocalBuff = handOver();
    m_oldestWaiting.invalidate();
    m_passRunning = true;
    // The worker gets the entries by move and reaches this object only by posting passFinished;
    // shutdown waits for the pool before this object goes away.
    m_drainWorkers.start([this, tslLocalBuff = std::move(tslLocalBuff)] {
        const DrainOutcome outcome =
            DrainPass(m_databasePath, m_log, m_repeatedLines, m_bolDevMode).run(tslLocalBuff);
        // Queued, so that passFinished runs on this object's thread and never on the worker.
        QMetaObject::invokeMethod(
            this, [this, outcome] { passFinished(outcome); }, Qt::QueuedConnection);
    });
}

void Intake::passFinished(const DrainOutcome &outcome)
{
    m_passRunning = false;
    // Unstored entries go back in front of anything new, so the next pass retries them first.
    if (!outcome.unstored.isEmpty()) {
        putBack(outcome.unstored);
        m_log.StatusMsg(QStringLiteral("Could not store %1 (%2); they wait for the next attempt")
                            .arg(contactCount(outcome.unstored.size()), outcome.failure));
    }
    const bool drainPending = m_drainPending;
    m_drainPending = false;
    Q_EMIT passEnded();
    // While shutting down no timer starts, because shutdown itself drains what is left.
    if (m_shutDown)
        return;
    if (!outcome.unstored.isEmpty()) {
        // Retry after the plain interval, so a store that fails at once
        // cannot turn into a loop of passes.
        m_oldestWaiting.start();
        timerDataToLocalDB.start(m_drainInterval);
    } else if (drainPending && !tslBufferUDPIn.isEmpty()) {
        // Entries whose timer fired during the pass are scheduled again; without the pending flag,
        // their own timer is still running.
        restartDrainTimer();
    }
}

void Intake::shutdown()
{
    // Runs only once; the destructor's call returns here after an explicit shutdown.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The guard writes the collected repeat counts on every return path below.
    const auto writeCounts = qScopeGuard([this] { m_repeatedLines.flush(); });
    // Takes at most MaxDatagramsAtClose datagrams still queued in the socket, then closes it.
    m_UDPServer.receivePending(MaxDatagramsAtClose);
    m_UDPServer.close();
    timerDataToLocalDB.stop();
    m_flushTimer.stop();
    // Waits for a running pass; its passFinished call and log lines are then still queued events.
    m_drainWorkers.waitForDone();
    // Lines and the outcome that the finished pass posted to this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The final pass is given the database path, not this flush connection.
    m_receivedDb.close();
    if (tslBufferUDPIn.isEmpty())
        return;
    // The last pass runs on the calling thread, and its outcome is handled here instead of through
    // passFinished.
    const DrainOutcome outcome =
        DrainPass(m_databasePath, m_log, m_repeatedLines, m_bolDevMode).run(handOver());
    if (outcome.unstored.isEmpty())
        return;

    // Those already in data.db stay there for the next start's drain; the
    // spool keeps those only in memory.
    qsizetype inDatabase = 0;
    QStringList inMemory;
    // Example: 5 unstored entries, 3 with ids and 2 without, give "3 wait in" the database file
    // "and 2 are kept in" the spool.
    for (const ReceivedStore::Entry &entry : outcome.unstored) {
        if (entry.id != 0)
            ++inDatabase;
        else
            inMemory.append(entry.text);
    }
    const QString databaseName = QFileInfo(m_databasePath).fileName();
    const QString spool = ExitSpool::pathFor(m_databasePath);
    const QString spoolName = QFileInfo(spool).fileName();
    QString kept;
    if (!inMemory.isEmpty()) {
        QString spoolError;
        // The spool gets the entries left from the start's spool first, then this exit's
        // memory-only entries.
        if (ExitSpool::write(spool, m_keptSpool + inMemory, &spoolError)) {
            kept = inDatabase == 0 ? QStringLiteral("they are kept in %1 for the next start").arg(spoolName)
                                   : QStringLiteral("%1 wait in %2 and %3 are kept in %4 for the next start")
                                         .arg(QString::number(inDatabase), databaseName,
                                              QString::number(inMemory.size()), spoolName);
        } else {
            // A failed spool write loses only the memory-only entries; the count of entries
            // waiting in the database is still reported in front.
            kept = QStringLiteral("%1 could not be kept in %2 (%3) and are lost")
                       .arg(contactCount(inMemory.size()), spoolName, spoolError);
            if (inDatabase > 0)
                kept =
                    QStringLiteral("%1 wait in %2; ").arg(QString::number(inDatabase), databaseName) + kept;
        }
    } else {
        // Every unstored entry already has a row, so no spool is written.
        kept = QStringLiteral("they wait in %1 for the next start").arg(databaseName);
    }
    m_log.StatusMsg(QStringLiteral("Could not store %1 before closing (%2); %3")
                        .arg(contactCount(outcome.unstored.size()), outcome.failure, kept));
}

// The spool's entries go into data.db in one transaction before the file
// goes, so a crash in between cannot lose them.
void Intake::takeSpool()
{
    const QString spool = ExitSpool::pathFor(m_databasePath);
    const QString name = QFileInfo(spool).fileName();
    const ExitSpool::Contents contents = ExitSpool::read(spool);
    // From a damaged file no entries are stored; the file is renamed and kept, or stays where it
    // is if renaming fails.
    if (!contents.damage.isEmpty()) {
        QString error;
        const QString aside = ExitSpool::keepAside(spool, &error);
        m_log.StatusMsg(QStringLiteral("The spool file %1 is damaged (%2); %3")
                            .arg(name, contents.damage,
                                 aside.isEmpty() ? QStringLiteral("it could not be moved aside: ") + error
                                                 : QStringLiteral("it is kept as ") + aside));
        return;
    }
    // A spool with no entries is only removed.
    if (contents.entries.isEmpty()) {
        QFile::remove(spool);
        return;
    }
    try {
        // Needs m_receivedDb to be open, which drainAtStart does before calling.
        ReceivedStore::add(m_receivedDb, contents.entries);
    } catch (const DatabaseError &error) {
        // Kept so that shutdown writes them into the new spool together with that run's
        // memory-only entries; the file itself is not touched.
        m_keptSpool = contents.entries;
        m_log.StatusMsg(
            QStringLiteral("Could not store %1 kept in %2 at the last exit (%3); the file stays for "
                           "the next start")
                .arg(contactCount(contents.entries.size()), name, error.message()));
        return;
    }
    QFile file(spool);
    if (!file.remove())
        m_log.StatusMsg(
            QStringLiteral("The spool file %1 could not be removed (%2); remove it before the next "
                           "start, or its contacts are stored twice")
                .arg(name, file.errorString()));
}

void Intake::drainAtStart()
{
    const QString name = QFileInfo(m_databasePath).fileName();
    QList<ReceivedStore::Entry> left;
    qsizetype spooled = 0;
    try {
        m_receivedDb.open(m_databasePath);
        // Counting the rows before and after takeSpool tells how many came from the spool.
        const qsizetype before = ReceivedStore::all(m_receivedDb).size();
        takeSpool();
        left = ReceivedStore::all(m_receivedDb);
        // Example: 4 rows before and a spool of 3 give 7 rows and spooled 3; a damaged or failed
        // spool gives 0.
        spooled = left.size() - before;
        // The flush settings are applied only after the start's reads, so those reads do not run
        // with a zero busy time-out.
        m_receivedDb.setBusyTimeout(0);
        m_receivedDb.leaveCheckpointsToOthers();
    } catch (const DatabaseError &error) {
        m_log.StatusMsg(
            QStringLiteral("Could not read the datagrams left in %1 (%2)").arg(name, error.message()));
        return;
    }
    if (left.isEmpty())
        return;
    // The pass runs on this thread and blocks until it is done.
    const DrainOutcome outcome = DrainPass(m_databasePath, m_log, m_repeatedLines, m_bolDevMode).run(left);
    // Unstored rows go back with their ids, so they are not written again, and the drain retries
    // after the plain interval.
    if (!outcome.unstored.isEmpty()) {
        putBack(outcome.unstored);
        m_oldestWaiting.start();
        timerDataToLocalDB.start(m_drainInterval);
        m_log.StatusMsg(
            QStringLiteral("Could not store %1 left from the last run (%2); they wait for the next "
                           "attempt")
                .arg(contactCount(outcome.unstored.size()), outcome.failure));
        return;
    }
    if (spooled > 0)
        m_log.StatusMsg(
            QStringLiteral("Stored %1 kept in %2 at the last exit")
                .arg(contactCount(spooled), QFileInfo(ExitSpool::pathFor(m_databasePath)).fileName()));
    // The rows beyond those from the spool were left by the previous run itself.
    if (left.size() > spooled)
        m_log.StatusMsg(QStringLiteral("Drained %1 left in %2 by the last run")
                            .arg(contactCount(left.size() - spooled), name));
}
