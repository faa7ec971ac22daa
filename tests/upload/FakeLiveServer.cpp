/*
 * Accepts connections on a loopback QTcpServer, gives each one an index into parallel lists of
 * sockets and unread bytes, and splits incoming bytes into lines ending in CR LF. Each line is
 * parsed as JSON, recorded, and passed to the current script. The script's Answer gives the bytes
 * to send and says whether to keep, close or reset the connection, or to trickle the bytes one per
 * timer tick. All of this runs on the test's event loop, so requests and replies appear only while
 * the test is waiting.
 */
#include "FakeLiveServer.h"

#include <QJsonDocument>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

FakeLiveServer::FakeLiveServer(quint16 port)
{
    // A failed listen leaves serverPort() at 0, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, port);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeLiveServer::accept);
}

FakeLiveServer::Answer FakeLiveServer::acknowledge(const Request &request)
{
    if (request.type() == QLatin1String("login"))
        return {"{\"type\":\"login_ok\"}\r\n"};
    return {"{\"type\":\"qso_ok\"}\r\n"};
}

QList<FakeLiveServer::Request> FakeLiveServer::requestsOfType(const QString &type) const
{
    QList<Request> result;
    for (const Request &request : m_requests) {
        if (request.type() == type)
            result.append(request);
    }
    return result;
}

bool FakeLiveServer::isConnected(int connection) const
{
    return m_connections.at(connection)->state() == QAbstractSocket::ConnectedState;
}

void FakeLiveServer::closeAll()
{
    for (QTcpSocket *socket : std::as_const(m_connections))
        socket->disconnectFromHost();
}

void FakeLiveServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // The index is a position in m_connections and m_pending, which only grow, so it stays
        // valid for the server's whole life.
        const int connection = int(m_connections.size());
        m_connections.append(socket);
        // An empty buffer for every connection, including ones closed at once, keeps m_pending
        // aligned with m_connections.
        m_pending.append(QByteArray());
        if (m_closeOnAccept) {
            socket->disconnectFromHost();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readRequests(connection); });
    }
}

void FakeLiveServer::readRequests(int connection)
{
    QTcpSocket *socket = m_connections.at(connection);
    QByteArray &pending = m_pending[connection];
    pending += socket->readAll();
    qsizetype end;
    // Stops once the socket leaves ConnectedState, so lines after a close or reset stay unread; a
    // partial line waits in pending for the next readyRead.
    while (socket->state() == QAbstractSocket::ConnectedState && (end = pending.indexOf("\r\n")) >= 0) {
        Request request{connection, pending.left(end), {}};
        // Adding 2 drops the CR LF as well; for example, "ab\r\ncd" leaves "cd".
        pending.remove(0, end + 2);
        request.object = QJsonDocument::fromJson(request.line).object();
        m_requests.append(request);
        const Answer answer = m_script(request);
        if (answer.byteEveryMs > 0) {
            trickle(socket, answer.bytes, answer.byteEveryMs);
            continue;
        }
        socket->write(answer.bytes);
        socket->flush();
        if (answer.after == After::Close) {
            socket->disconnectFromHost();
        } else if (answer.after == After::Reset) {
            // Linger on with a zero timeout makes the close send a TCP reset instead of an orderly
            // shutdown.
            const linger resetOnClose{1, 0};
            ::setsockopt(decltype(::socket(0, 0, 0))(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                         reinterpret_cast<const char *>(&resetOnClose), sizeof resetOnClose);
            socket->abort();
        }
    }
}

void FakeLiveServer::trickle(QTcpSocket *socket, const QByteArray &bytes, int everyMs)
{
    auto *timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent = qsizetype(0)]() mutable {
        // The timer deletes itself once all bytes are out or the peer has gone; as a child of the
        // socket, it also goes when the socket does.
        if (sent == bytes.size() || socket->state() != QAbstractSocket::ConnectedState) {
            timer->deleteLater();
            return;
        }
        socket->write(bytes.mid(sent++, 1));
        socket->flush();
    });
    timer->start(everyMs);
}
