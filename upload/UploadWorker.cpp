#include "upload/UploadWorker.h"

#include "upload/LiveSocket.h"

#include <QNetworkProxy>
#include <QThread>

namespace {

const QString ProfilesSql = QStringLiteral("SELECT [callsign],[hash] FROM [profiles] WHERE [hash] <> \"\"");
// Five lines; the first is split here only to fit. Loggers that put a blank
// after each ADIF value store the own callsign with that blank, and their
// contacts must still reach the server: the match ignores blanks around it.
const QString ContactsSql = QStringLiteral(
    "SELECT [id],[datetime],[from],[to],[frequency],[mode],[RSTRecv],[RSTSent],[EXCRecv],[EXCSent],[grid],"
    "[operator]\n"
    "FROM [logs]\n"
    "WHERE TRIM([from],' '||char(9))=:CALLSIGN\n"
    "ORDER BY [id] DESC\n"
    "LIMIT 500");
const QString DeleteSql = QStringLiteral("DELETE FROM [logs] WHERE [id]=:ID");
// Only the hash that the server refused is cleared: a hash stored by a new
// login meanwhile, or a profile removed meanwhile, stays as the user left it.
const QString ClearHashSql =
    QStringLiteral("UPDATE [profiles] SET [hash]=\"\" WHERE [callsign]=:CALLSIGN AND [hash]=:HASH");

constexpr int PauseSliceMs = 50;

QsoFields qsoFields(const Database::Row &row)
{
    auto text = [&row](const char *column) { return row.value(QLatin1String(column)).toString(); };
    QsoFields qso;
    qso.from = text("from");
    qso.to = text("to");
    qso.datetime = text("datetime");
    qso.mode = text("mode");
    qso.frequency = text("frequency");
    qso.RSTRecv = text("RSTRecv");
    qso.EXCRecv = text("EXCRecv");
    qso.RSTSent = text("RSTSent");
    qso.EXCSent = text("EXCSent");
    qso.grid = text("grid");
    qso.operatorCall = text("operator");
    return qso;
}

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
        const QList<Database::Row> profiles = db.query(ProfilesSql);
        for (const Database::Row &profile : profiles) {
            if (m_stop.requested())
                break;
            const QString callsign = profile.value(QStringLiteral("callsign")).toString();
            const QString hash = profile.value(QStringLiteral("hash")).toString();
            if (!serveProfile(db, protocol, options, callsign, hash))
                break;
        }
    } catch (const std::exception &error) {
        Q_EMIT statusLine(QStringLiteral("- Error on send contact: ") + QString::fromStdString(error.what()));
    }
    db.close();
    Q_EMIT cycleFinished();
}

bool UploadWorker::serveProfile(Database &db, LiveProtocol &protocol, const LiveServerOptions &options,
                                const QString &callsign, const QString &hash)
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
    if (!protocol.ServerLoginJson(hash, ErrCode, ErrMsg)) {
        if (ErrCode == LiveCode::AuthFailed)
            clearHash(db, callsign, hash);
        LiveSocket::drop(*m_socket);
        Q_EMIT statusLine(QStringLiteral("Login JSON failed (") + callsign + QStringLiteral("): ") + ErrCode +
                          QLatin1Char(' ') + ErrMsg);
        return true;
    }
    sendContacts(db, protocol, options, callsign, hash);
    return true;
}

void UploadWorker::sendContacts(Database &db, LiveProtocol &protocol, const LiveServerOptions &options,
                                const QString &callsign, const QString &hash)
{
    const QList<Database::Row> contacts = contactsOf(db, callsign);
    for (const Database::Row &contact : contacts) {
        if (m_stop.requested())
            return;
        const QsoFields qso = qsoFields(contact);
        QString AckType;
        QString AckCode;
        QString AckMsg;
        if (!protocol.SendQsoJson(qso, AckType, AckCode, AckMsg)) {
            LiveSocket::drop(*m_socket);
            return;
        }
        if (AckType == QLatin1String("qso_ok")) {
            db.exec(DeleteSql, {{QStringLiteral(":ID"), contact.value(QStringLiteral("id")).toLongLong()}});
            Q_EMIT statusLine(QStringLiteral("Contact confirmed! (") + qso.from + QStringLiteral(" x ") +
                              qso.to + QStringLiteral(") in ") + qso.frequency + QStringLiteral(" (") +
                              qso.mode + QStringLiteral(") at ") + qso.datetime);
        } else if (AckCode == LiveCode::AuthFailed) {
            clearHash(db, callsign, hash);
            LiveSocket::drop(*m_socket);
            return;
        } else {
            Q_EMIT statusLine(QStringLiteral("Server rejected QSO: ") + AckCode + QStringLiteral(" - ") +
                              AckMsg);
        }
        pause(options.contactPauseMs);
    }
}

QList<Database::Row> UploadWorker::contactsOf(Database &db, const QString &callsign)
{
    return db.query(ContactsSql, {{QStringLiteral(":CALLSIGN"), callsign}});
}

void UploadWorker::clearHash(Database &db, const QString &callsign, const QString &hash)
{
    db.exec(ClearHashSql, {{QStringLiteral(":CALLSIGN"), callsign}, {QStringLiteral(":HASH"), hash}});
}

void UploadWorker::pause(int milliseconds) const
{
    const QDeadlineTimer deadline(milliseconds);
    while (!m_stop.waitOver(deadline))
        QThread::msleep(qMin<qint64>(deadline.remainingTime(), PauseSliceMs));
}
