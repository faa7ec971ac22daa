#pragma once
// The main thread's side of the upload: one long-lived worker thread that
// runs one cycle at a time, `isSending`, and an orderly stop that awaits the
// worker. The worker's lines, lamp states and its end arrive as queued signals.

#include "base/LampState.h"
#include "upload/LiveServerOptions.h"
#include "upload/RefusalBackoff.h"
#include "upload/UploadClock.h"

#include <QObject>
#include <QThread>
#include <functional>

class UploadWorker;

class LiveUploader : public QObject
{
    Q_OBJECT

public:
    // `devMode` is called on the worker thread; it must be thread-safe.
    LiveUploader(const QString &databasePath, const QString &version, std::function<bool()> devMode,
                 QObject *parent = nullptr);
    ~LiveUploader() override;

    // Used from the next cycle on. Starts as LiveServerOptions::fromEnvironment().
    void setOptions(const LiveServerOptions &options) { m_options = options; }
    const LiveServerOptions &options() const { return m_options; }
    // The clock of the delays the worker keeps between cycles; from the next cycle on.
    void setClock(UploadClock clock);

    // True from startCycle() until cycleFinished(). Main thread only.
    bool isSending() const { return m_isSending; }
    // The ids of the contacts the live server acknowledged whose delete from
    // data.db failed and waits for a later cycle, as of the last cycle's end.
    // Main thread only.
    QList<qint64> awaitingRemoval() const { return m_awaitingRemoval; }
    // Starts one cycle on the worker thread; false when one runs or after stop().
    bool startCycle();
    // The worker ends after its current exchange (its waits cut to a short
    // grace) and is awaited. A contact whose acknowledgement arrived is
    // deleted; every other stays stored. Safe to call more than once.
    void stop();
    // Asks the worker to end after its current exchange without waiting for
    // it, so other shutdown work can run meanwhile; stop() then awaits it.
    void requestStop();
    // The refused contacts of these ids leave their delay and go in the next
    // cycle (one that runs now keeps its own plan); refusalsChanged() follows.
    void offerAgainNow(const QList<qint64> &ids);

Q_SIGNALS:
    void statusLine(const QString &line);
    void transmittingLamp(Lamp::State state);
    // The live server acknowledged a contact, which is deleted (or waits to be).
    void contactConfirmed();
    // awaitingRemoval() as a cycle left it; after every cycle, before cycleFinished().
    void awaitingRemovalChanged(const QList<qint64> &ids);
    // The refused contacts held back from the coming cycles, after every cycle.
    void refusalsChanged(const QList<RefusedContact> &refused);
    void cycleFinished();

private:
    QThread m_thread;
    UploadWorker *m_worker;
    LiveServerOptions m_options;
    bool m_isSending = false;
    QList<qint64> m_awaitingRemoval;
};
