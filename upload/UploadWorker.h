#pragma once
// The upload cycle on the worker thread: every profile with a hash logs in on
// the one live server connection and sends its stored contacts, newest first;
// each acknowledged contact is deleted at once, or by a later cycle when the
// delete fails. Owns that connection, which stays open across cycles and is
// touched only on this thread, and what the cycles remember: refused contacts,
// acknowledged ones not yet deleted, repeated failures, callsigns without login.

#include "base/FailureLines.h"
#include "base/LampState.h"
#include "store/ContactRecord.h"
#include "store/ProfileStore.h"
#include "upload/AwaitingRemoval.h"
#include "upload/LiveProtocol.h"
#include "upload/LiveServerOptions.h"
#include "upload/NoLoginNotices.h"
#include "upload/RefusalBackoff.h"
#include "upload/StopRequest.h"
#include "upload/UploadClock.h"

#include <QObject>
#include <QTcpSocket>
#include <functional>

class UploadWorker : public QObject
{
    Q_OBJECT

public:
    // `devMode` is read on the worker thread at each connect.
    UploadWorker(const QString &databasePath, const QString &version, std::function<bool()> devMode);

    // One cycle; every failure ends in an activity line, never in an exception.
    void runCycle(const LiveServerOptions &options);
    // Thread-safe: the cycle ends after its current exchange.
    void requestStop() { m_stop.request(); }
    // On the worker's thread, between cycles.
    void setClock(UploadClock clock) { m_clock = std::move(clock); }
    // On the worker's thread, between cycles: these refused contacts leave
    // their delay and go in the next cycle.
    void offerAgainNow(const QList<qint64> &ids);

Q_SIGNALS:
    void statusLine(const QString &line);
    void transmittingLamp(Lamp::State state);
    void contactConfirmed();
    // The ids of the acknowledged contacts whose delete waits; after every cycle.
    void awaitingRemovalChanged(const QList<qint64> &ids);
    // The refused contacts held back now; after each cycle and each offerAgainNow().
    void refusalsChanged(const QList<RefusedContact> &refused);
    void cycleFinished();

private:
    // False when the profile loop must end (no connection, or stopping).
    bool serveProfile(Database &db, LiveProtocol &protocol, const LiveServerOptions &options,
                      const ProfileStore::Login &login);
    void sendContacts(Database &db, LiveProtocol &protocol, const LiveServerOptions &options,
                      const ProfileStore::Login &login);
    void pause(int milliseconds) const;
    // The connection's state, unless a refused login wants the operator.
    void showConnection(Lamp::State state);
    void reportFailure(const QString &key, const QString &line);
    void reportWaitingWithoutLogin(Database &db);
    // Developer mode: how many lines the server sent unasked before a request.
    void reportUnasked(const LiveOutcome &outcome);
    // Deletes an acknowledged contact, or keeps it for a later cycle once a
    // delete of this cycle has failed.
    void removeDelivered(Database &db, const StoredContact &stored);
    void retryRemovals(Database &db);
    void reportAwaitingRemoval();
    void publishRefusals();

    QString m_databasePath;
    QString m_version;
    std::function<bool()> m_devMode;
    QTcpSocket *m_socket;
    StopRequest m_stop;
    UploadClock m_clock = steadyClock();
    RefusalBackoff m_refusals;
    FailureLines m_failureLines;
    NoLoginNotices m_noLoginNotices;
    AwaitingRemoval m_awaitingRemoval;
    bool m_removalFailed = false; // in this cycle
    QString m_removalError;       // the last failed delete's reason
    bool m_loginRefused = false;
};
