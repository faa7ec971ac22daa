#pragma once
// The contact intake: listener and relay, the inbound buffer tslBufferUDPIn
// with each datagram's copy in data.db, the drain timer, and the drain passes
// it runs one at a time and awaits.

#include "intake/DrainPass.h"
#include "intake/RepeatedLines.h"
#include "intake/UdpListener.h"
#include "store/Database.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

class ActivityLog;

class Intake : public QObject
{
    Q_OBJECT

public:
    static constexpr int DrainIntervalMs = 1500;
    // A steady stream of datagrams less than the interval apart would keep
    // restarting the drain timer for ever; the oldest buffered entry waits at
    // most this long before a pass takes it.
    static constexpr int MaxDrainDelayMs = 5000;
    // What the listener still takes from its socket when the client closes:
    // more than a full receive buffer of contacts, yet a bound under a flood.
    static constexpr int MaxDatagramsAtClose = 100000;
    // How long a received datagram waits in memory before its text is in
    // data.db, while the file can be written: the datagrams of this span go
    // in one transaction.
    static constexpr int FlushIntervalMs = 50;
    static constexpr int MaxFlushRetryMs = 1000;

    Intake(QString databasePath, ActivityLog &log, const std::atomic<bool> &devMode,
           QObject *parent = nullptr);
    ~Intake() override;

    // Binds the listener to 0.0.0.0:port; on failure it stays closed.
    bool listen(quint16 port, QString *error);
    void stopListening();
    quint16 listeningPort() const { return m_UDPServer.localPort(); }
    int receiveBufferSize() const { return m_UDPServer.receiveBufferSize(); }
    // 0 turns the relay off; ports above 65535 never relay.
    void setProxyPort(qint64 port) { intProxyUDPPort = port; }

    void setDrainInterval(int milliseconds) { m_drainInterval = milliseconds; }
    const QStringList &inboundBuffer() const { return tslBufferUDPIn; }

    // The read handler of one datagram: relay, then the buffering step.
    void UDPServerUDPRead(const QByteArray &AData);

    // The listener takes what already waits in its socket and stops, running
    // passes are awaited and whatever is still buffered is stored on the
    // calling thread. What cannot be stored waits in data.db when its datagram
    // is there already, else in the spool file beside data.db. Safe to call
    // more than once.
    void shutdown();

    // At start, before the listener binds: moves what the last exit spooled
    // into data.db and removes the spool, then drains every datagram an earlier
    // run left there; what cannot be stored waits in the buffer. A damaged
    // spool file is renamed and kept.
    void drainAtStart();

Q_SIGNALS:
    // A datagram's text was appended to the inbound buffer.
    void datagramBuffered();
    // A drain pass ended; it may have stored contacts.
    void passEnded();

private:
    void UDPServerUDPException(const QString &AMessage);
    void TimerDataToDb();
    void passFinished(const DrainOutcome &outcome);
    // Writes the entries that are only in memory to data.db, without waiting
    // for a lock; false when they stay in memory for the next attempt.
    bool flushReceived();
    void takeSpool();
    void putBack(const QList<ReceivedStore::Entry> &entries);
    QList<ReceivedStore::Entry> handOver();
    // (Re)starts the drain timer: its interval from now, but no later than
    // MaxDrainDelayMs after the oldest buffered entry arrived.
    void restartDrainTimer();

    QString m_databasePath;
    ActivityLog &m_log;
    const std::atomic<bool> &m_bolDevMode;
    RepeatedLines m_repeatedLines; // receive failures and dropped contacts
    UdpListener m_UDPServer;
    qint64 intProxyUDPPort = 0;
    QStringList tslBufferUDPIn;
    // Beside each entry of tslBufferUDPIn: its row in [received], 0 while the
    // entry is in memory only. The entries from m_firstUnflushed on may be so.
    QList<qint64> m_receivedIds;
    qsizetype m_firstUnflushed = 0;
    Database m_receivedDb; // this thread's connection for the flush; it never waits for a lock
    QTimer m_flushTimer;
    // A spool that could not be moved into data.db at start stays on disk; its
    // entries go into the spool written at exit too.
    QStringList m_keptSpool;
    QTimer timerDataToLocalDB;
    int m_drainInterval = DrainIntervalMs;
    QElapsedTimer m_oldestWaiting; // valid while entries wait in tslBufferUDPIn
    QThreadPool m_drainWorkers;
    bool m_passRunning = false;
    bool m_drainPending = false; // the timer expired while a pass ran
    bool m_shutDown = false;
};
