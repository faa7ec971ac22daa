#include "dialogs/WebLoginClient.h"

#include "base/JsonReader.h"
#include "dialogs/FormEncoding.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

constexpr int MaxRedirects = 15;
const QString ProductionOrigin = QStringLiteral("https://corvela.net");

QSslConfiguration tlsConfiguration(const QString &extraCaFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    if (!extraCaFile.isEmpty())
        authorities += QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
    tls.setCaCertificates(authorities);
    return tls;
}

QString upperAscii(const QString &text)
{
    QString upper = text;
    for (QChar &character : upper) {
        if (character >= QLatin1Char('a') && character <= QLatin1Char('z'))
            character = QChar(character.unicode() - 'a' + 'A');
    }
    return upper;
}

} // namespace

const WebLoginSettings &WebLoginSettings::fromEnvironment()
{
    static const WebLoginSettings settings = [] {
        WebLoginSettings fromEnv;
        fromEnv.baseUrl = qEnvironmentVariable("CORVELA_WEB_BASE", ProductionOrigin);
        fromEnv.extraCaFile = qEnvironmentVariable("CORVELA_CA_FILE");
        return fromEnv;
    }();
    return settings;
}

WebLoginClient::WebLoginClient(const WebLoginSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_manager(new QNetworkAccessManager(this))
    , m_tls(tlsConfiguration(settings.extraCaFile))
{
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

WebLoginClient::~WebLoginClient()
{
    cancel();
}

QString WebLoginClient::sentCallsign(const QString &callsign)
{
    return LoginReply::trimBlanks(upperAscii(callsign));
}

void WebLoginClient::cancel()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_done = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void WebLoginClient::post(const QString &callsign, const QString &password, Done done)
{
    if (busy())
        return;
    QNetworkRequest request(QUrl(m_settings.baseUrl + LoginPath));
    request.setSslConfiguration(m_tls);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(m_settings.timeoutMs);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("User-Agent", "CorvelaClient");

    const QByteArray body = FormEncoding::encodeFields({
        {QStringLiteral("callsign"), sentCallsign(callsign)},
        {QStringLiteral("password"), password},
    });
    m_done = std::move(done);
    m_reply = m_manager->post(request, body);
    connect(m_reply, &QNetworkReply::finished, this, &WebLoginClient::finish);
}

void WebLoginClient::finish()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const Outcome outcome = outcomeOf(*reply);
    const Done done = std::move(m_done);
    m_done = nullptr;
    done(outcome);
}

WebLoginClient::Outcome WebLoginClient::outcomeOf(QNetworkReply &reply) const
{
    Outcome outcome;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply.error() == QNetworkReply::OperationCanceledError) {
        outcome.answer.errMsg = QStringLiteral("HTTP error: no answer from the server within %1 s")
                                    .arg(m_settings.timeoutMs / 1000.0);
        return outcome;
    }
    if (status >= 200 && status < 300 && reply.error() == QNetworkReply::NoError) {
        try {
            outcome.answer = LoginReply::read(reply.readAll(), reply.rawHeader("Content-Type"));
        } catch (const JsonError &error) {
            outcome.fault = QString::fromStdString(error.what());
        }
        return outcome;
    }
    // An answer with a status that is no success (a redirect loop aside) is
    // reported by its status line; its body is not used.
    const bool statusFailure = status != 0 && (reply.error() == QNetworkReply::NoError ||
                                               reply.error() >= QNetworkReply::ContentAccessDenied);
    if (statusFailure) {
        // Qt keeps the status line's protocol version to itself; the request
        // goes out as HTTP/1.1. An empty reason leaves no blank behind.
        const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        outcome.answer.errMsg = QStringLiteral("HTTP error: HTTP/1.1 %1").arg(status);
        if (!reason.isEmpty())
            outcome.answer.errMsg += QLatin1Char(' ') + reason;
        return outcome;
    }
    outcome.answer.errMsg = QStringLiteral("HTTP error: ") + reply.errorString();
    return outcome;
}
