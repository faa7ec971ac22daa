#include "HttpsTestServer.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray CaConfig = "[req]\n"
                            "distinguished_name=dn\n"
                            "prompt=no\n"
                            "x509_extensions=ext\n"
                            "[dn]\n"
                            "CN=Corvela Test CA\n"
                            "[ext]\n"
                            "basicConstraints=critical,CA:TRUE\n"
                            "keyUsage=critical,keyCertSign,cRLSign\n"
                            "subjectKeyIdentifier=hash\n";

const QByteArray ServerConfig = "[req]\n"
                                "distinguished_name=dn\n"
                                "prompt=no\n"
                                "x509_extensions=ext\n"
                                "[dn]\n"
                                "CN=127.0.0.1\n"
                                "[ext]\n"
                                "basicConstraints=CA:FALSE\n"
                                "keyUsage=critical,digitalSignature\n"
                                "extendedKeyUsage=serverAuth\n"
                                "subjectAltName=IP:127.0.0.1\n";

const QStringList EcKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

} // namespace

TestCertificates::TestCertificates()
{
    write(QStringLiteral("ca.cnf"), CaConfig);
    write(QStringLiteral("server.cnf"), ServerConfig);
    const QString days = QStringLiteral("2");
    if (!run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + EcKey +
             QStringList{QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-days"), days,
                         QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                         QStringLiteral("ca.pem")}))
        return;
    if (!run(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + EcKey +
             QStringList{QStringLiteral("-config"), QStringLiteral("server.cnf"), QStringLiteral("-keyout"),
                         QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr")}))
        return;
    if (!run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
              QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
              QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
              QStringLiteral("-days"), days, QStringLiteral("-extfile"), QStringLiteral("server.cnf"),
              QStringLiteral("-extensions"), QStringLiteral("ext"), QStringLiteral("-out"),
              QStringLiteral("server.pem")}))
        return;
    run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + EcKey +
        QStringList{QStringLiteral("-config"), QStringLiteral("server.cnf"), QStringLiteral("-days"), days,
                    QStringLiteral("-keyout"), QStringLiteral("rogue.key"), QStringLiteral("-out"),
                    QStringLiteral("rogue.pem")});
}

void TestCertificates::write(const QString &name, const QByteArray &text)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        m_error = QStringLiteral("cannot write ") + file.fileName();
}

bool TestCertificates::run(const QStringList &arguments)
{
    if (!m_error.isEmpty())
        return false;
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2")
                      .arg(arguments.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

QSslCertificate TestCertificates::trustedCertificate() const
{
    return QSslCertificate(readFile(m_dir.filePath(QStringLiteral("server.pem"))), QSsl::Pem);
}

QSslKey TestCertificates::trustedKey() const
{
    return QSslKey(readFile(m_dir.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
}

QSslCertificate TestCertificates::untrustedCertificate() const
{
    return QSslCertificate(readFile(m_dir.filePath(QStringLiteral("rogue.pem"))), QSsl::Pem);
}

QSslKey TestCertificates::untrustedKey() const
{
    return QSslKey(readFile(m_dir.filePath(QStringLiteral("rogue.key"))), QSsl::Ec, QSsl::Pem);
}

HttpsTestServer::HttpsTestServer(const QSslCertificate &certificate, const QSslKey &key)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    m_server.setSslConfiguration(tls);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString HttpsTestServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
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
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { serve(socket); });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        serve(socket);
    }
}

void HttpsTestServer::serve(QSslSocket *socket)
{
    QByteArray buffered = socket->property("buffered").toByteArray() + socket->readAll();
    socket->setProperty("buffered", buffered);
    const qsizetype headerEnd = buffered.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffered.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffered.size() < headerEnd + 4 + length)
        return;
    request.body = buffered.mid(headerEnd + 4, length);
    socket->setProperty("buffered", buffered.mid(headerEnd + 4 + length));
    m_requests.append(request);

    const Response response = m_handler ? m_handler(request) : Response();
    if (response.silent)
        return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    if (!response.contentType.isEmpty())
        reply += "Content-Type: " + response.contentType + "\r\n";
    if (!response.location.isEmpty())
        reply += "Location: " + response.location + "\r\n";
    reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n" + response.body;
    socket->write(reply);
}
