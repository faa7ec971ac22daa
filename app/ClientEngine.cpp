#include "app/ClientEngine.h"

#include "app/Functions.h"
#include "store/DatabaseStartUp.h"

namespace {
constexpr int UploadIntervalMs = 5000;
}

ClientEngine::ClientEngine(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_caption(applicationCaption())
    , m_uploader(databasePath, m_caption, [this] { return devMode(); })
{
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
    DatabaseStartUp::run(m_db, m_databasePath, [this](const QString &line) { StatusMsg(line); });
}

bool ClientEngine::doBindingUDP()
{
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
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_tmrSendLog.stop();
    m_uploader.stop();
    m_db.close();
}
