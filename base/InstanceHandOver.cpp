/*
 * A running instance listens on a local socket and emits showRequested for each show line it
 * receives; a later start calls askToShow to connect, send that line and disconnect within one
 * time limit.
 */
#include "base/InstanceHandOver.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

InstanceHandOver::InstanceHandOver(const QString &address, QObject *parent)
    : QObject(parent)
    , m_address(address)
{}

bool InstanceHandOver::listen(QString *error)
{
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket to the user running the server; removeServer deletes a
    // leftover socket file so that listen does not fail on it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_address);
    if (!m_server->listen(m_address)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceHandOver::serve);
    return true;
}

void InstanceHandOver::serve()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only whole lines are read: a partial line stays buffered until its newline arrives,
            // and readLine keeps the newline, which ShowRequest also ends with.
            while (socket->canReadLine()) {
                if (socket->readLine() == ShowRequest)
                    Q_EMIT showRequested();
            }
        });
    }
}

bool InstanceHandOver::askToShow(const QString &address, int timeoutMs)
{
    // One deadline spans connect, write and disconnect: with 3000 ms and a connect that takes 1000
    // ms, the write may wait at most the remaining 2000 ms.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(address);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(deadline.remainingTime()));
    return true;
}
