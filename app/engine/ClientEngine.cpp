/*
 * Holds the main thread's database connection and wires the intake and uploader signals into the
 * lamps, the waiting count, the reasons each contact waits and the trouble notices. A buffered
 * datagram only marks the received texts stale. Uploader refusals, deliveries and confirmations
 * update m_reasons and m_waiting. Every finished upload cycle and intake pass recounts through
 * refreshWaiting, which also feeds TroubleNotices. refreshWaiting returns early while m_db is
 * closed, so nothing is counted before startDatabase.
 */
#include "app/engine/ClientEngine.h"

#include "platform/Functions.h"
#include "store/ConfigStore.h"
#include "store/ContactStore.h"
#include "store/DatabaseStartUp.h"
#include "store/ProfileStore.h"

#include <QDir>

namespace {
constexpr int UploadIntervalMs = 5000;
const QString WaitingCountKey = QStringLiteral("waiting count");
} // namespace

ClientEngine::ClientEngine(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_caption(applicationCaption())
    , m_uploader(databasePath, m_caption, [this] { return devMode(); })
    , m_intake(databasePath, m_log, m_bolDevMode)
{
    connect(&m_intake, &Intake::datagramBuffered, this, [this] {
        setReceivingLamp(Lamp::Received);
        // This flag is read and cleared by waitingReasons().
        m_receivedChanged = true;
        Q_EMIT reasonsChanged();
    });
    m_tmrSendLog.setInterval(UploadIntervalMs);
    connect(&m_tmrSendLog, &QTimer::timeout, this, &ClientEngine::tmrSendLogTimer);
    connect(&m_uploader, &LiveUploader::statusLine, this, &ClientEngine::StatusMsg);
    connect(&m_uploader, &LiveUploader::transmittingLamp, this, &ClientEngine::setTransmittingLamp);
    connect(&m_uploader, &LiveUploader::contactConfirmed, this, [this] {
        // The flag is consumed by the next refreshWaiting, which restarts the ten-minute waiting
        // clock in TroubleNotices.
        m_waiting.lastConfirmed = QDateTime::currentDateTime();
        m_confirmedSinceCount = true;
    });
    connect(&m_uploader, &LiveUploader::refusalsChanged, this, [this](const QList<RefusedContact> &refused) {
        // Each report replaces the whole set, so contacts that are no longer refused lose their
        // reason.
        m_reasons.refused.clear();
        for (const RefusedContact &contact : refused)
            m_reasons.refused.insert(contact.id, contact);
        Q_EMIT reasonsChanged();
    });
    connect(&m_uploader, &LiveUploader::awaitingRemovalChanged, this,
            [this](const QList<qint64> &ids) { setDelivered(QSet<qint64>(ids.cbegin(), ids.cend())); });
    connect(&m_uploader, &LiveUploader::cycleFinished, this, &ClientEngine::refreshWaiting);
    connect(&m_intake, &Intake::passEnded, this, &ClientEngine::refreshWaiting);
    // Gives FailureLines a time base that runs from construction on.
    m_failureClock.start();
}

ClientEngine::~ClientEngine()
{
    shutdown();
}

void ClientEngine::StatusMsg(const QString &message)
{
    m_log.StatusMsg(message);
}

void ClientEngine::startDatabase()
{
    StatusMsg(QStringLiteral("Local database file: ") + QDir::toNativeSeparators(m_databasePath));
    DatabaseStartUp::run(m_db, m_databasePath, [this](const QString &line) { StatusMsg(line); });
    // This runs before the first count, so the contacts the last exit spooled are already in the
    // store when they are counted.
    m_intake.drainAtStart();
    refreshWaiting();
}

bool ClientEngine::doBindingUDP(QString *error)
{
    const ListenerConfig config = ConfigStore::loadListener(m_db);
    m_intake.stopListening();

    QString failure;
    const qint64 port = config.QSOBroadcastPort;
    if (port < 0 || port > 65535) {
        failure = QStringLiteral("UDP bind failed: port %1 is outside 0 to 65535").arg(port);
    } else {
        qint64 proxyPort = config.intProxyUDPPort;
        // A relay to the very port being listened on is switched off with a status line, instead
        // of failing the bind.
        if (proxyPort > 0 && proxyPort == port) {
            StatusMsg(
                QStringLiteral("UDP relay is off: the proxy UDP port %1 is the QSO broadcast port itself")
                    .arg(port));
            proxyPort = 0;
        }
        m_intake.setProxyPort(proxyPort);
        QString reason;
        // port lies within 0 to 65535 here, so the cast keeps its value.
        if (!m_intake.listen(quint16(port), &reason))
            failure = QStringLiteral("UDP bind failed: port %1: %2").arg(port).arg(reason);
    }
    // The result is reported on success too, so the notice state clears and a later failure
    // notifies again.
    m_notices.bindResult(failure);
    if (failure.isEmpty())
        return true;
    StatusMsg(failure);
    if (error)
        *error = failure;
    return false;
}

void ClientEngine::startUploadTimer()
{
    if (!m_tmrSendLog.isActive())
        m_tmrSendLog.start();
}

void ClientEngine::setUploadInterval(int milliseconds)
{
    m_tmrSendLog.setInterval(milliseconds);
}

void ClientEngine::enableDevMode()
{
    m_bolDevMode = true;
    StatusMsg(QStringLiteral("Enabling developer mode..."));
}

void ClientEngine::setReceivingLamp(Lamp::State state)
{
    m_receivingLamp = state;
    Q_EMIT receivingLampChanged(state);
}

void ClientEngine::setTransmittingLamp(Lamp::State state)
{
    m_transmittingLamp = state;
    Q_EMIT transmittingLampChanged(state);
}

// A count that fails (the file busy beyond the time-out) keeps the last one,
// and the last logins.
void ClientEngine::refreshWaiting()
{
    // Signals that arrive before startDatabase or after shutdown change nothing.
    if (!m_db.isOpen())
        return;
    try {
        m_waiting.contacts = ContactStore::waitingCount(m_db);
        m_reasons.profiles = ProfileStore::profiles(m_db);
        // Clearing the key on success lets the next failure write its line again.
        m_failureLines.cleared(WaitingCountKey);
    } catch (const DatabaseError &error) {
        const QString line = QStringLiteral("Could not count the waiting contacts (%1); the last count stays")
                                 .arg(error.message());
        // FailureLines decides from the key and the elapsed time whether this line is written now.
        if (const std::optional<QString> written =
                m_failureLines.failed(WaitingCountKey, line, m_failureClock.elapsed()))
            StatusMsg(*written);
    }
    // A drain pass may have stored buffered texts, so the received list is marked stale at every
    // count, even a failed one.
    m_receivedChanged = true;
    QStringList refusedLogins;
    for (const ProfileStore::Login &profile : std::as_const(m_reasons.profiles)) {
        // A profile without a hash counts as a refused login.
        if (profile.hash.isEmpty())
            refusedLogins.append(profile.callsign);
    }
    m_notices.loginsRefused(refusedLogins);
    // std::exchange hands over the flag and clears it, so each confirmation restarts the clock
    // only once.
    m_notices.waiting(m_waiting.contacts, std::exchange(m_confirmedSinceCount, false));
    Q_EMIT waitingChanged(m_waiting);
    Q_EMIT reasonsChanged();
}

const WaitingReasons &ClientEngine::waitingReasons()
{
    // The buffer is copied only when a datagram or a count has marked the list stale since the
    // last call.
    if (std::exchange(m_receivedChanged, false))
        m_reasons.received = m_intake.inboundBuffer();
    return m_reasons;
}

void ClientEngine::setDelivered(const QSet<qint64> &ids)
{
    m_reasons.delivered = ids;
    Q_EMIT reasonsChanged();
}

void ClientEngine::offerAgainNow(const QList<qint64> &ids)
{
    m_uploader.offerAgainNow(ids);
}

void ClientEngine::deleteContacts(const QList<qint64> &ids)
{
    // If removeIds throws, the count is not refreshed.
    ContactStore::removeIds(m_db, ids);
    refreshWaiting();
}

void ClientEngine::tmrSendLogTimer()
{
    setReceivingLamp(Lamp::Ok);
    m_uploader.startCycle();
}

void ClientEngine::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_tmrSendLog.stop();
    m_uploader.requestStop();
    m_intake.shutdown();
    m_uploader.stop();
    m_db.close();
}
