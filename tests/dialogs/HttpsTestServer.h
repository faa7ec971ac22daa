#pragma once
// A scripted HTTPS server on 127.0.0.1 for the login tests, speaking through
// the local server's HTTP messages, with the local server's CA and certificates.

#include "localserver/HttpMessage.h"
#include "localserver/TlsFiles.h"

#include <QList>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// Two CAs made when the test runs, each with a server certificate for
// "localhost" and 127.0.0.1: the client is given the trusted one's only.
class TestCertificates
{
public:
    TestCertificates();
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString caFile() const { return m_trusted.caCertificatePath(); }
    QSslConfiguration trusted() const { return m_trusted.serverConfiguration(); }
    QSslConfiguration untrusted() const { return m_untrusted.serverConfiguration(); }

private:
    QTemporaryDir m_dir;
    TlsFiles m_trusted{m_dir.filePath(QStringLiteral("trusted"))};
    TlsFiles m_untrusted{m_dir.filePath(QStringLiteral("untrusted"))};
    QString m_error;
};

class HttpsTestServer
{
public:
    using Request = HttpRequest;
    struct Response : HttpResponse
    {
        Response() { contentType = "application/json"; }
        bool silent = false;  // accept the request and never answer
        int trickleMs = 0;    // write the response one byte every so many ms
        bool endless = false; // a chunked body that never ends
    };
    using Handler = std::function<Response(const Request &request)>;

    // Listens on `address`, 127.0.0.1 unless given (any 127.x.y.z is loopback).
    explicit HttpsTestServer(const QSslConfiguration &tls,
                             const QHostAddress &address = QHostAddress::LocalHost);

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every response is this one.
    void answerAlways(const Response &response);
    const QList<Request> &requests() const { return m_requests; }
    // Connections still open, the client's side not closed yet.
    int openConnections() const { return m_open; }

private:
    void accept();
    void serve(QSslSocket *socket);
    void answer(QSslSocket *socket, const Response &response);

    QSslServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    int m_open = 0;
};
