/*
 * Creates two certificate sets in a scratch folder and runs a TLS server on a free port that reads
 * one HTTP request per connection, records it and writes a scripted response. accept drains the
 * waiting connections, counts each as open until the client disconnects, and hands it to serve.
 * serve feeds each socket's incoming bytes to its own reader until a request is complete, then
 * calls answer with the handler's result, or with a default Response when no handler is set.
 * answer either stays silent, streams an endless chunked body, writes everything at once, or
 * trickles the body one byte per timer tick.
 */
#include "HttpsTestServer.h"

#include <QSslSocket>
#include <QTimer>
#include <memory>

TestCertificates::TestCertificates()
{
    // The untrusted set is prepared only after the trusted one succeeds, so m_error holds the
    // first failure's text.
    if (!m_dir.isValid())
        m_error = QStringLiteral("no scratch folder for the certificates");
    else if (m_trusted.prepare(&m_error))
        m_untrusted.prepare(&m_error);
}

HttpsTestServer::HttpsTestServer(const QSslConfiguration &tls, const QHostAddress &address)
{
    m_server.setSslConfiguration(tls);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
    // Port 0 lets the system choose a free port; port() and baseUrl() report the chosen one.
    m_server.listen(address, 0);
}

QString HttpsTestServer::baseUrl() const
{
    return QStringLiteral("https://%1:%2")
        .arg(m_server.serverAddress().toString())
        .arg(m_server.serverPort());
}

void HttpsTestServer::answerAlways(const Response &response)
{
    m_handler = [response](const Request &) { return response; };
}

void HttpsTestServer::accept()
{
    while (m_server.hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection());
        if (!socket)
            continue;
        ++m_open;
        // Parenting the lambda to the socket ties it to that socket; deleteLater also removes any
        // writer timers parented to it.
        QObject::connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        serve(socket);
    }
}

void HttpsTestServer::serve(QSslSocket *socket)
{
    // The reader is shared so that every readyRead call on this socket adds to the same partial
    // request.
    auto reader = std::make_shared<HttpRequestReader>();
    auto readRequest = [this, socket, reader] {
        if (reader->feed(socket->readAll()) != HttpRequestReader::State::Complete)
            return;
        // Detaching stops later bytes on this connection from being parsed, so each connection is
        // answered once.
        QObject::disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
        m_requests.append(reader->request());
        answer(socket, m_handler ? m_handler(reader->request()) : Response());
    };
    QObject::connect(socket, &QSslSocket::readyRead, socket, readRequest);
    // Bytes may already be buffered before the connection is made, so the reader is also fed once
    // right away.
    readRequest();
}

void HttpsTestServer::answer(QSslSocket *socket, const Response &response)
{
    // The socket stays open and nothing is written, so the client has to time out or cancel.
    if (response.silent)
        return;
    if (response.endless) {
        socket->write(response.head(true));
        // Each chunk is a hex size line ("1000" for 4096), then 4096 spaces.
        const QByteArray chunk = QByteArray::number(4096, 16) + "\r\n" + QByteArray(4096, ' ') + "\r\n";
        auto *writer = new QTimer(socket);
        QObject::connect(writer, &QTimer::timeout, socket, [socket, chunk] {
            // Writing only while under 1 MiB is queued keeps a slow reader from making the buffer
            // grow without limit.
            if (socket->bytesToWrite() < 1024 * 1024)
                socket->write(chunk);
        });
        writer->start(1);
        return;
    }
    if (response.trickleMs <= 0) {
        socket->write(response.toBytes());
        socket->disconnectFromHost();
        return;
    }
    socket->write(response.head());
    const QByteArray bytes = response.body;
    auto *writer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(writer, &QTimer::timeout, socket, [socket, writer, bytes, sent] {
        // One byte per tick: a 10-byte body with trickleMs 50 takes about 500 ms before the socket
        // is closed.
        socket->write(bytes.mid((*sent)++, 1));
        if (*sent == bytes.size()) {
            writer->stop();
            socket->disconnectFromHost();
        }
    });
    writer->start(response.trickleMs);
}
