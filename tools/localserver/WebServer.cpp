#include "WebServer.h"

#include "Console.h"
#include "HttpMessage.h"
#include "WebRoutes.h"
#include "store/Database.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <memory>

WebServer::WebServer(ServerStore *store, const QSslConfiguration &tls, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_server(new QSslServer(this))
{
    m_server->setSslConfiguration(tls);
    // The TLS handshake is bounded by the same limit as the whole connection.
    m_server->setHandshakeTimeout(ConnectionTimeoutMs);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &WebServer::acceptConnections);
    connect(m_server, &QSslServer::errorOccurred, this, [](QSslSocket *socket, QAbstractSocket::SocketError) {
        Console::printLine(QStringLiteral("WEB connection error: ") + socket->errorString());
        // Only a socket whose handshake did not finish is scheduled for deletion here; an
        // encrypted one is left to the handling set up in serve.
        if (!socket->isEncrypted())
            socket->deleteLater();
    });
}

bool WebServer::listen(quint16 port, quint16 *boundPort, QString *error)
{
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        *error = m_server->errorString();
        return false;
    }
    *boundPort = m_server->serverPort();
    return true;
}

void WebServer::acceptConnections()
{
    // Several connections can be pending at once, so this drains them until nextPendingConnection
    // returns null.
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        serve(socket);
}

void WebServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the timer is dropped if the socket is deleted first.
    QTimer::singleShot(ConnectionTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // The reader is shared so that every call of the lambda adds to the same buffered request.
    auto reader = std::make_shared<HttpRequestReader>();
    auto readRequest = [this, socket, reader] {
        const HttpRequestReader::State state = reader->feed(socket->readAll());
        if (state == HttpRequestReader::State::Incomplete)
            return;
        // Once a request is complete or invalid, further bytes no longer run the handler, so a
        // connection gets only one answer.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        HttpResponse response;
        if (state == HttpRequestReader::State::Invalid) {
            response.status = reader->errorStatus();
            response.contentType = "text/plain; charset=utf-8";
            response.body = "Bad request\n";
        } else {
            try {
                // A DatabaseError from the store becomes a 500 reply instead of leaving the event
                // loop.
                response = answerWebRequest(reader->request(), m_store);
            } catch (const DatabaseError &error) {
                Console::printError(QStringLiteral("Web request failed: ") + error.message());
                response.status = 500;
                response.contentType = "text/plain; charset=utf-8";
                response.body = "Server error\n";
            }
            Console::printLine(QStringLiteral("WEB %1 %2 -> %3")
                                   .arg(QString::fromLatin1(reader->request().method),
                                        QString::fromLatin1(reader->request().path))
                                   .arg(response.status));
        }
        socket->write(response.toBytes());
        // disconnectFromHost closes only after the written reply has gone out; the disconnected
        // signal then deletes the socket.
        socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::readyRead, this, readRequest);
    // Bytes may already be buffered before the readyRead connection was made, so the handler runs
    // once directly.
    readRequest();
}
