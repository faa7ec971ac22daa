#pragma once
// A scripted HTTPS server on 127.0.0.1 for the login tests, with a test CA and
// server certificates made by the openssl command line when the test runs.

#include <QByteArray>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// A CA, a server certificate it signed for 127.0.0.1, and a self-signed
// certificate for 127.0.0.1 that no client trusts.
class TestCertificates
{
public:
    TestCertificates();
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QSslCertificate trustedCertificate() const;
    QSslKey trustedKey() const;
    QSslCertificate untrustedCertificate() const;
    QSslKey untrustedKey() const;

private:
    bool run(const QStringList &arguments);
    void write(const QString &name, const QByteArray &text);

    QTemporaryDir m_dir;
    QString m_error;
};

class HttpsTestServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray contentType = "application/json";
        QByteArray body;
        QByteArray location;
        bool silent = false; // accept the request and never answer
    };
    using Handler = std::function<Response(const Request &request)>;

    HttpsTestServer(const QSslCertificate &certificate, const QSslKey &key);

    QString baseUrl() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every response is this one.
    void answerAlways(const Response &response);
    const QList<Request> &requests() const { return m_requests; }

private:
    void accept();
    void serve(QSslSocket *socket);

    QSslServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
};
