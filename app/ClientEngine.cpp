/*
 * Holds the database connection, the UDP intake, the uploader and a repeating upload timer, and
 * ties them to two status lamps and the activity log. When intake buffers a datagram, the
 * receiving lamp turns to Received. Each timer tick turns it back to Ok and starts an upload
 * cycle, and the cycle's status lines and transmitting lamp are passed through. doBindingUDP reads
 * its settings from the config table through the connection that startDatabase sets up. shutdown
 * tears everything down once, whether it is called from the destructor or earlier.
 */
#include "app/ClientEngine.h"

#include "app/Functions.h"
#include "store/DatabaseStartUp.h"

#include <QDir>

namespace {
constexpr int UploadIntervalMs = 5000;
}

// The uploader gets a lambda, so it reads developer mode each time it asks instead of once here.
ClientEngine::ClientEngine(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_caption(applicationCaption())
    , m_uploader(databasePath, m_caption, [this] { return devMode(); })
    , m_intake(databasePath, m_log, m_bolDevMode)
{
    connect(&m_intake, &Intake::datagramBuffered, this, [this] { setReceivingLamp(Lamp::Received); });
    m_tmrSendLog.setInterval(UploadIntervalMs);
    connect(&m_tmrSendLog, &QTimer::timeout, this, &ClientEngine::tmrSendLogTimer);
    connect(&m_uploader, &LiveUploader::statusLine, this, &ClientEngine::StatusMsg);
    connect(&m_uploader, &LiveUploader::transmittingLamp, this, &ClientEngine::setTransmittingLamp);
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
}

bool ClientEngine::doBindingUDP()
{
    const QList<Database::Row> rows =
        m_db.query(QStringLiteral("SELECT QSOBroadcastPort, ProxyUDP, ProxyUDPPort FROM config"));
    // QList::value(0) gives an empty Row when the config table has no rows, instead of an
    // out-of-range read.
    const Database::Row config = rows.value(0);
    // The old listener is stopped before any check, so a rejected port leaves nothing listening.
    m_intake.stopListening();

    const qint64 port = config.value(QStringLiteral("QSOBroadcastPort")).toLongLong();
    // This is checked before the quint16 cast, which would otherwise wrap 70000 to 4464.
    if (port < 0 || port > 65535) {
        StatusMsg(QStringLiteral("UDP bind failed: port %1 is outside 0 to 65535").arg(port));
        return false;
    }
    const bool relayOn = config.value(QStringLiteral("ProxyUDP")).toString() == QLatin1String("Y");
    m_intake.setProxyPort(relayOn ? config.value(QStringLiteral("ProxyUDPPort")).toLongLong() : 0);

    QString error;
    if (!m_intake.listen(quint16(port), error)) {
        StatusMsg(QStringLiteral("UDP bind failed: port %1: %2").arg(port).arg(error));
        return false;
    }
    return true;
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

void ClientEngine::setReceivingLamp(Lamp::Colour colour)
{
    m_receivingLamp = colour;
    Q_EMIT receivingLampChanged(colour);
}

void ClientEngine::setTransmittingLamp(Lamp::Colour colour)
{
    m_transmittingLamp = colour;
    Q_EMIT transmittingLampChanged(colour);
}

void ClientEngine::tmrSendLogTimer()
{
    setReceivingLamp(Lamp::Ok);
    m_uploader.startCycle();
}

void ClientEngine::shutdown()
{
    // The destructor's call after an explicit shutdown does nothing.
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_tmrSendLog.stop();
    m_uploader.requestStop();
    m_intake.shutdown();
    m_uploader.stop();
    m_db.close();
}
