/*
 * Keeps a local certificate authority and a server certificate signed by it under the data
 * directory's "tls" folder, and turns them into the TLS configuration the HTTPS server uses.
 * prepare first tries load. Only when the files are missing, unreadable, expired, near expiry or
 * mismatched does it run generate, which calls the openssl program three times in that folder, and
 * then it loads again. A successful load is the only place that fills m_configuration, so
 * serverConfiguration is meaningful only after prepare has returned true.
 */
#include "TlsFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>

namespace {

// Each openssl run may take up to 60000 ms before it counts as failed.
constexpr int OpensslTimeoutMs = 60000;
const char *const CurveOption = "ec_paramgen_curve:prime256v1";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A certificate counts only when it parses, has already begun and still has more than one day
// left, so one that expires tomorrow is remade at start rather than lapsing while the server runs.
bool isCurrent(const QSslCertificate &certificate)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return !certificate.isNull() && certificate.effectiveDate() <= now &&
           certificate.expiryDate() > now.addDays(1);
}

} // namespace

TlsFiles::TlsFiles(const QString &dataDir)
    : m_dir(QDir(dataDir).filePath(QStringLiteral("tls")))
{}

QString TlsFiles::path(const QString &name) const
{
    return QDir(m_dir).filePath(name);
}

QString TlsFiles::caCertificatePath() const
{
    return path(QStringLiteral("ca.pem"));
}

bool TlsFiles::prepare(QString *error)
{
    if (load())
        return true;
    // A failed generate leaves its own reason in error. A second failed load means openssl
    // succeeded but its files still do not pass load's checks.
    if (!generate(error))
        return false;
    if (load())
        return true;
    *error = QStringLiteral("The certificates made in %1 cannot be loaded").arg(m_dir);
    return false;
}

bool TlsFiles::load()
{
    const QSslCertificate authority(readFile(caCertificatePath()), QSsl::Pem);
    const QSslCertificate server(readFile(path(QStringLiteral("server.pem"))), QSsl::Pem);
    const QSslKey key(readFile(path(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem);
    // The server certificate must name the authority as its issuer by display name. A pair from
    // different runs fails here and causes every file to be made again.
    if (!isCurrent(authority) || !isCurrent(server) || key.isNull() ||
        server.issuerDisplayName() != authority.subjectDisplayName())
        return false;
    m_configuration = QSslConfiguration::defaultConfiguration();
    // The chain sends the server certificate followed by the authority, so a client that trusts
    // ca.pem can build the path.
    m_configuration.setLocalCertificateChain({server, authority});
    m_configuration.setPrivateKey(key);
    // The server asks its clients for no certificate.
    m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return true;
}

bool TlsFiles::runOpenssl(const QStringList &arguments, QString *error) const
{
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir);
    // Stdout and stderr are merged so that readAll in the failure path holds whatever openssl
    // printed on either.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // Fails on a time-out, a crash or any non-zero exit. arguments.first() names the openssl
    // subcommand in the message.
    if (!openssl.waitForFinished(OpensslTimeoutMs) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2 %3")
                     .arg(arguments.first(), openssl.errorString(),
                          QString::fromLocal8Bit(openssl.readAll()).trimmed());
        // After a time-out the process may still be running, so it is killed and waited for before
        // the QProcess is destroyed.
        openssl.kill();
        openssl.waitForFinished();
        return false;
    }
    return true;
}

bool TlsFiles::generate(QString *error)
{
    if (!QDir().mkpath(m_dir)) {
        *error = QStringLiteral("Cannot create %1").arg(m_dir);
        return false;
    }
    // The extensions file makes the server certificate a non-CA leaf for server authentication,
    // valid for localhost and 127.0.0.1. The x509 step reads it through -extfile.
    QFile extensions(path(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        extensions.write("basicConstraints=CA:FALSE\n"
                         "keyUsage=critical,digitalSignature\n"
                         "extendedKeyUsage=serverAuth\n"
                         "subjectAltName=DNS:localhost,IP:127.0.0.1\n") < 0) {
        *error = QStringLiteral("Cannot write %1: %2").arg(extensions.fileName(), extensions.errorString());
        return false;
    }
    extensions.close();
    // Shifting the random 64-bit value right by one clears its top bit, so the hex serial is below
    // 2^63.
    const QString serial = QStringLiteral("0x%1").arg(QRandomGenerator::system()->generate64() >> 1, 0, 16);
    // The three steps run in order and && stops at the first failure, whose text stays in error.
    // They make a self-signed CA for 3650 days, then a new server key with a signing request, then
    // the server certificate signed by that CA for 825 days.
    const bool made =
        runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QString::fromLatin1(CurveOption),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                    QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"),
                    QStringLiteral("3650"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Corvela Local Server CA"), QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   error) &&
        runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QString::fromLatin1(CurveOption),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                    QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=localhost")},
                   error) &&
        runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"), serial,
                    QStringLiteral("-days"), QStringLiteral("825"), QStringLiteral("-sha256"),
                    QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                    QStringLiteral("server.pem")},
                   error);
    // The request and extensions files are removed whether or not the steps succeeded.
    QFile::remove(path(QStringLiteral("server.csr")));
    QFile::remove(path(QStringLiteral("server.ext")));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // Both private keys are limited to owner read and write. On a file that was never made the
    // call just fails, and its result is ignored.
    QFile::setPermissions(path(QStringLiteral("ca.key")), ownerOnly);
    QFile::setPermissions(path(QStringLiteral("server.key")), ownerOnly);
    return made;
}
