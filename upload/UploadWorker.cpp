#include "upload/UploadWorker.h"

#include "store/ContactStore.h"
#include "upload/LiveSocket.h"

#include <QNetworkProxy>
#include <QThread>

namespace {

constexpr int PauseSliceMs = 50;

} // namespace

UploadWorker::UploadWorker(const QString &databasePath, const QString &version, std::function<bool()> devMode)
    : m_databasePath(databasePath)
    , m_version(version)
    , m_devMode(std::move(devMode))
    , m_socket(new QTcpSocket(this))
{
    // The line protocol is plain TCP: an HTTP proxy from the environment would break it.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QAbstractSocket::connected, this, [this] { Q_EMIT transmittingLamp(Lamp::Ok); });
    connect(m_socket, &QAbstractSocket::disconnected, this,
            [this] { Q_EMIT transmittingLamp(Lamp::Disconnected); });
}

void UploadWorker::runCycle(const LiveServerOptions &options)
{
    LiveProtocol protocol(*m_socket, m_version, options.readTimeoutMs, &m_stop);
    Database db;
    try {
        Q_EMIT transmittingLamp(protocol.connectionOpen() ? Lamp::Ok : Lamp::Disconnected);
        db.open(m_databasePath);
        const QList<ProfileStore::Login> logins = ProfileStore::loginsWithHash(db);
        for (const ProfileStore::Login &login : logins) {
            if (m_stop.requested() || !serveProfile(db, protocol, options, login))
                break;
        }
    } catch (const std::exception &error) {
        Q_EMIT statusLine(QStringLiteral("- Error on send contact: ") + QString::fromStdString(error.what()));
    }
    db.close();
    Q_EMIT cycleFinished();
}

bool UploadWorker::serveProfile(Database &db, LiveProtocol &protocol, const LiveServerOptions &options,
                                const ProfileStore::Login &login)
{
    if (!protocol.connectionOpen()) {
        LiveSocket::drop(*m_socket);
        QString error;
        const quint16 port = options.portFor(m_devMode());
        if (!LiveSocket::connectTo(*m_socket, options.host, port, options.connectTimeoutMs, m_stop, error)) {
            if (!m_stop.requested())
                Q_EMIT statusLine(QStringLiteral("Login: Can't connect live server: ") + error);
            return false;
        }
    }
    QString ErrCode;
    QString ErrMsg;
    if (!protocol.ServerLoginJson(login.hash, ErrCode, ErrMsg)) {
        if (ErrCode == LiveCode::AuthFailed)
            ProfileStore::clearRefusedHash(db, login);
        LiveSocket::drop(*m_socket);
        Q_EMIT statusLine(QStringLiteral("Login JSON failed (") + login.callsign + QStringLiteral("): ") +
                          ErrCode + QLatin1Char(' ') + ErrMsg);
        return true;
    }
    sendContacts(db, protocol, options, login);
    return true;
}

void UploadWorker::sendContacts(Database &db, LiveProtocol &protocol, const LiveServerOptions &options,
                                const ProfileStore::Login &login)
{
    const QList<StoredContact> contacts = ContactStore::newestOf(db, login.callsign);
    for (const StoredContact &stored : contacts) {
        if (m_stop.requested())
            return;
        const ContactRecord &qso = stored.contact;
        QString AckType;
        QString AckCode;
        QString AckMsg;
        if (!protocol.SendQsoJson(qso, AckType, AckCode, AckMsg)) {
            LiveSocket::drop(*m_socket);
            return;
        }
        if (AckType == QLatin1String("qso_ok")) {
            ContactStore::remove(db, stored.id);
            Q_EMIT statusLine(QStringLiteral("Contact confirmed! (") + qso.from + QStringLiteral(" x ") +
                              qso.to + QStringLiteral(") in ") + qso.frequency + QStringLiteral(" (") +
                              qso.mode + QStringLiteral(") at ") + qso.datetime);
        } else if (AckCode == LiveCode::AuthFailed) {
            ProfileStore::clearRefusedHash(db, login);
            LiveSocket::drop(*m_socket);
            return;
        } else {
            Q_EMIT statusLine(QStringLiteral("Server rejected QSO: ") + AckCode + QStringLiteral(" - ") +
                              AckMsg);
        }
        pause(options.contactPauseMs);
    }
}

void UploadWorker::pause(int milliseconds) const
{
    const QDeadlineTimer deadline(milliseconds);
    while (!m_stop.waitOver(deadline))
        QThread::msleep(qMin<qint64>(deadline.remainingTime(), PauseSliceMs));
}
