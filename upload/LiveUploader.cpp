/*
 * Owns the worker thread and passes every call to the worker as a queued lambda, so worker methods
 * run on its thread, except requestStop, which is called directly; the worker's signals are
 * relayed back, and two of them also update the cached awaitingRemoval and isSending state.
 */
#include "upload/LiveUploader.h"

#include "upload/UploadWorker.h"

LiveUploader::LiveUploader(const QString &databasePath, const QString &version, std::function<bool()> devMode,
                           QObject *parent)
    : QObject(parent)
    , m_worker(new UploadWorker(databasePath, version, std::move(devMode)))
    , m_options(LiveServerOptions::fromEnvironment())
{
    m_thread.setObjectName(QStringLiteral("upload"));
    m_worker->moveToThread(&m_thread);
    // The worker has no parent, so it is deleted on its own thread once that thread's loop ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &UploadWorker::statusLine, this, &LiveUploader::statusLine);
    connect(m_worker, &UploadWorker::transmittingLamp, this, &LiveUploader::transmittingLamp);
    connect(m_worker, &UploadWorker::contactConfirmed, this, &LiveUploader::contactConfirmed);
    connect(m_worker, &UploadWorker::awaitingRemovalChanged, this, [this](const QList<qint64> &ids) {
        m_awaitingRemoval = ids;
        Q_EMIT awaitingRemovalChanged(ids);
    });
    connect(m_worker, &UploadWorker::refusalsChanged, this, &LiveUploader::refusalsChanged);
    connect(m_worker, &UploadWorker::cycleFinished, this, [this] {
        m_isSending = false;
        Q_EMIT cycleFinished();
    });
    m_thread.start();
}

LiveUploader::~LiveUploader()
{
    stop();
}

bool LiveUploader::startCycle()
{
    if (m_isSending || !m_worker)
        return false;
    m_isSending = true;
    // The options are captured by value, so a setOptions call during the cycle does not change it.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, options = m_options] { worker->runCycle(options); },
        Qt::QueuedConnection);
    return true;
}

void LiveUploader::setClock(UploadClock clock)
{
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, clock = std::move(clock)] { worker->setClock(clock); },
            Qt::QueuedConnection);
}

void LiveUploader::offerAgainNow(const QList<qint64> &ids)
{
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, ids] { worker->offerAgainNow(ids); }, Qt::QueuedConnection);
}

void LiveUploader::requestStop()
{
    // Called directly rather than queued, so the request reaches a cycle that is busy on the
    // worker thread.
    if (m_worker)
        m_worker->requestStop();
}

void LiveUploader::stop()
{
    if (!m_worker)
        return;
    m_worker->requestStop();
    // With the pointer cleared, later calls do nothing and startCycle returns false; the worker is
    // deleted when the thread finishes.
    m_worker = nullptr;
    m_thread.quit();
    m_thread.wait();
}
