#pragma once
// The client apart from its widgets, made by main.cpp: the main thread's database
// connection, the activity log, intake, upload, developer mode, lamps and waiting count.

#include "app/engine/TroubleNotices.h"
#include "app/engine/WaitingReasons.h"
#include "app/engine/WaitingStatus.h"
#include "base/ActivityLog.h"
#include "base/FailureLines.h"
#include "base/LampState.h"
#include "intake/Intake.h"
#include "store/Database.h"
#include "upload/LiveUploader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>

class ClientEngine : public QObject
{
    Q_OBJECT

public:
    explicit ClientEngine(const QString &databasePath, QObject *parent = nullptr);
    ~ClientEngine() override;

    ActivityLog &log() { return m_log; }
    // The main thread's connection; workers open their own (see Database).
    Database &db() { return m_db; }
    QString databasePath() const { return m_databasePath; }
    QString caption() const { return m_caption; }

    void StatusMsg(const QString &message);

    // The database start-up steps, then what the last exit spooled is stored;
    // a DatabaseError that leaves the steps ends start-up.
    void startDatabase();
    // Rebinds the UDP listener from the config row. A port that cannot be
    // bound is reported with a "UDP bind failed: " line, which is also handed
    // out in `error`; false is returned and the client runs on. A DatabaseError
    // reading the row leaves this call.
    bool doBindingUDP(QString *error = nullptr);
    Intake &intake() { return m_intake; }
    // Every show: the upload timer runs at its interval, keeping its rhythm.
    void startUploadTimer();
    void setUploadInterval(int milliseconds);
    bool uploadTimerActive() const { return m_tmrSendLog.isActive(); }
    // An upload cycle runs. Main thread only.
    bool isSending() const { return m_uploader.isSending(); }
    LiveUploader &uploader() { return m_uploader; }

    bool devMode() const { return m_bolDevMode.load(); }
    void enableDevMode();

    Lamp::State receivingLamp() const { return m_receivingLamp; }
    Lamp::State transmittingLamp() const { return m_transmittingLamp; }
    void setReceivingLamp(Lamp::State state);
    void setTransmittingLamp(Lamp::State state);

    // Counted on the main thread's connection after the database start-up,
    // each drain pass and each upload cycle. A count that fails keeps the last
    // one and writes its line (once until the count works again, see FailureLines).
    const WaitingStatus &waitingStatus() const { return m_waiting; }
    void refreshWaiting();

    // Why each contact waits: the logins (read with each count), the upload's
    // refusals (after each cycle), the received texts not yet stored (with
    // each datagram and count) and the delivered contacts not yet removed.
    // The received texts are taken from the inbound buffer here, when asked,
    // rather than at every datagram of a burst.
    const WaitingReasons &waitingReasons();
    void setDelivered(const QSet<qint64> &ids);
    // Refused contacts of these ids go in the next upload cycle.
    void offerAgainNow(const QList<qint64> &ids);
    // Deletes these stored contacts; a DatabaseError leaves this call.
    void deleteContacts(const QList<qint64> &ids);

    // The troubles a hidden window must show as notices.
    TroubleNotices &troubleNotices() { return m_notices; }

    // Ends the work in order: the listener stops, buffered datagrams are
    // stored, running workers finish and are awaited, the database closes.
    // Safe to call more than once.
    void shutdown();

Q_SIGNALS:
    void receivingLampChanged(Lamp::State state);
    void transmittingLampChanged(Lamp::State state);
    void waitingChanged(const WaitingStatus &status);
    // waitingReasons() changed.
    void reasonsChanged();

private:
    void tmrSendLogTimer();

    QString m_databasePath;
    QString m_caption;
    ActivityLog m_log;
    Database m_db;
    QTimer m_tmrSendLog;
    LiveUploader m_uploader;
    std::atomic<bool> m_bolDevMode{false};
    Intake m_intake;
    Lamp::State m_receivingLamp = Lamp::Idle;
    Lamp::State m_transmittingLamp = Lamp::Idle;
    WaitingStatus m_waiting;
    FailureLines m_failureLines;
    QElapsedTimer m_failureClock;
    WaitingReasons m_reasons;
    TroubleNotices m_notices;
    bool m_confirmedSinceCount = false;
    bool m_receivedChanged = false;
    bool m_shutDown = false;
};
