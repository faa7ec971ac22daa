/*
 * Socket helpers for the upload worker: a connected test that never blocks, an immediate abort,
 * and a connect attempt that runs a local event loop until it connects, fails, times out or is
 * stopped.
 */
#include "upload/LiveSocket.h"

#include <QEventLoop>
#include <QTimer>

namespace LiveSocket {

namespace {
// How often the connect loop checks its deadline and the stop request.
constexpr int PollMs = 50;
}

bool isOpen(QAbstractSocket &socket)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    // A read that does not wait lets the socket notice a close or reset by the server, which
    // changes its state before the second check.
    socket.waitForReadyRead(0);
    return socket.state() == QAbstractSocket::ConnectedState;
}

void drop(QAbstractSocket &socket)
{
    socket.abort();
}

bool connectTo(QAbstractSocket &socket, const QString &host, quint16 port, int timeoutMs,
               const StopRequest &stop, QString *error)
{
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(PollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stop.waitOver(deadline))
            loop.quit();
    });
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHost(host, port);
    // Only an attempt still in progress needs the loop; one that failed at once has already left
    // the socket unconnected.
    if (socket.state() != QAbstractSocket::ConnectedState &&
        socket.state() != QAbstractSocket::UnconnectedState) {
        poll.start();
        loop.exec();
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        return true;
    QString reason = socket.errorString();
    // A socket still connecting means the loop ended on the deadline or a stop, so the reason is
    // replaced and the attempt is aborted.
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        reason = stop.requested() ? QStringLiteral("The client is closing")
                                  : QStringLiteral("Connection timed out after %1 ms").arg(timeoutMs);
        drop(socket);
    }
    if (error)
        *error = reason;
    return false;
}

} // namespace LiveSocket
