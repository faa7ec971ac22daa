/*
 * Runs one login exchange at a time over Qt's network manager. post encodes the form and send
 * issues the request. finish then either follows a redirect through followRedirect or builds the
 * result in outcomeOf and hands it to the stored callback. m_reply marks a running exchange. The
 * deadline timer and limitReplySize can end the exchange early through fail, which records
 * m_failure and aborts, so the result still arrives through finish.
 */
#include "dialogs/WebLoginClient.h"

#include "base/JsonReader.h"
#include "base/TextRules.h"
#include "dialogs/FormEncoding.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {

// The count is checked after it is raised, so the fifteenth redirect is still followed and the
// sixteenth ends the exchange.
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

// The scheme, host and port that a URL reaches.
bool sameOrigin(const QUrl &one, const QUrl &other)
{
    // A URL without an explicit port counts as 443, so a base URL without a port and a redirect
    // naming port 443 match.
    const int defaultPort = 443;
    return one.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
           one.host().compare(other.host(), Qt::CaseInsensitive) == 0 &&
           one.port(defaultPort) == other.port(defaultPort);
}

QString tooLarge(qint64 maxReplyBytes)
{
    return QStringLiteral("HTTP error: the reply is larger than %1 KiB").arg(maxReplyBytes / 1024);
}

} // namespace

const WebLoginSettings &WebLoginSettings::fromEnvironment()
{
    // This function-local static is built on the first call only, so later changes to the
    // environment are not seen. An unset CORVELA_WEB_BASE gives the production origin; an unset
    // CORVELA_CA_FILE gives an empty path and so no extra CAs.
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
    , m_origin(QUrl(settings.baseUrl))
    , m_manager(new QNetworkAccessManager(this))
    , m_tls(tlsConfiguration(settings.extraCaFile))
    , m_deadline(new QTimer(this))
{
    // Redirects are followed here, each checked against the configured origin
    // first: the callsign and the password go nowhere else.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // One timer bounds the whole exchange, redirects included: post starts it and only finish or
    // cancel stop it. The default 30000 ms reads as "within 30 s".
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("HTTP error: no answer from the server within %1 s")
                 .arg(m_settings.timeoutMs / 1000.0));
    });
}

WebLoginClient::~WebLoginClient()
{
    cancel();
}

QString WebLoginClient::sentCallsign(const QString &callsign)
{
    return TextRules::trimmed(TextRules::upper(callsign)).toString();
}

void WebLoginClient::cancel()
{
    if (!m_reply)
        return;
    // The reply and the callback are dropped and the signals disconnected before abort, so the
    // finished() that abort emits never reaches finish.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_done = nullptr;
    m_deadline->stop();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void WebLoginClient::post(const QString &callsign, const QString &password, Done done)
{
    // A second post while busy is dropped together with its callback, which then never runs.
    if (busy())
        return;
    m_body = FormEncoding::encodeFields({
        {QStringLiteral("callsign"), sentCallsign(callsign)},
        {QStringLiteral("password"), password},
    });
    m_done = std::move(done);
    m_failure.clear();
    // Each exchange starts its redirect count and failure text afresh, so a refusal from an
    // earlier exchange cannot leak into this one.
    m_redirects = 0;
    m_deadline->start(m_settings.timeoutMs);
    send(QUrl(m_settings.baseUrl + LoginPath), true);
}

void WebLoginClient::send(const QUrl &url, bool withBody)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    // HTTP/2 is turned off so the request goes out as HTTP/1.1, which the status-line text built
    // in outcomeOf relies on.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", "CorvelaClient");
    if (withBody) {
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        m_reply = m_manager->post(request, m_body);
    } else {
        m_reply = m_manager->get(request);
    }
    connect(m_reply, &QNetworkReply::finished, this, &WebLoginClient::finish);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &WebLoginClient::limitReplySize);
    connect(m_reply, &QNetworkReply::readyRead, this, &WebLoginClient::limitReplySize);
}

// A redirect to the configured scheme, host and port is followed like the
// browsers do: 307 and 308 post the form again, the others fetch the place.
// Anywhere else is an error, and nothing is sent there.
bool WebLoginClient::followRedirect(QNetworkReply &reply, QString *errMsg)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty() || !QList<int>{301, 302, 303, 307, 308}.contains(status))
        return false;
    // A relative target such as /next is resolved against the URL just requested before the origin
    // check.
    const QUrl resolved = reply.url().resolved(target);
    const auto origin = [](const QUrl &url) {
        return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                   QUrl::RemoveFragment);
    };
    if (!sameOrigin(resolved, m_origin)) {
        *errMsg = QStringLiteral("HTTP error: the server redirected the login to %1; it is sent to %2 only")
                      .arg(origin(resolved), origin(m_origin));
        return false;
    }
    if (++m_redirects > MaxRedirects) {
        *errMsg = QStringLiteral("HTTP error: more than %1 redirects").arg(MaxRedirects);
        return false;
    }
    send(resolved, status == 307 || status == 308);
    return true;
}

// A reply that says or turns out to be larger than the cap ends the exchange
// at once: nothing more of it is read or kept.
void WebLoginClient::limitReplySize()
{
    // A reply without Content-Length reads as 0 here, so only the buffered bytes are checked.
    // Nothing is read before finish, so bytesAvailable is the whole body received so far.
    const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (declared > m_settings.maxReplyBytes || m_reply->bytesAvailable() > m_settings.maxReplyBytes)
        fail(tooLarge(m_settings.maxReplyBytes));
}

void WebLoginClient::fail(const QString &errMsg)
{
    if (!m_reply)
        return;
    m_failure = errMsg;
    // abort() ends the reply with finished(), which hands the answer on.
    m_reply->abort();
}

void WebLoginClient::finish()
{
    // m_reply is cleared first, so busy() is false while the callback runs and send can store the
    // reply of a redirect. The reply stays readable for the rest of this call, because deleteLater
    // frees it only later.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    QString refused;
    // No redirect is followed once fail has ended the exchange. A refused redirect leaves its
    // message in refused, which overrides what outcomeOf makes of the 3xx reply.
    if (m_failure.isEmpty() && followRedirect(*reply, &refused))
        return;
    m_deadline->stop();
    Outcome outcome = outcomeOf(*reply);
    if (!refused.isEmpty())
        outcome.answer.errMsg = refused;
    // The callback is moved out and m_done cleared before the call, so a post made from inside the
    // callback keeps its own new callback.
    const Done done = std::move(m_done);
    m_done = nullptr;
    done(outcome);
}

WebLoginClient::Outcome WebLoginClient::outcomeOf(QNetworkReply &reply) const
{
    Outcome outcome;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A recorded failure, from the deadline or the size cap, wins over whatever status the aborted
    // reply carries.
    if (!m_failure.isEmpty()) {
        outcome.answer.errMsg = m_failure;
        return outcome;
    }
    if (status >= 200 && status < 300 && reply.error() == QNetworkReply::NoError) {
        try {
            // The read takes one byte past the cap, to tell a body that exactly fills it from one
            // that exceeds it. With the default cap of 65536, a 65537-byte read is refused.
            const QByteArray body = reply.read(m_settings.maxReplyBytes + 1);
            if (body.size() > m_settings.maxReplyBytes) {
                outcome.answer.errMsg = tooLarge(m_settings.maxReplyBytes);
                return outcome;
            }
            outcome.answer = LoginReply::read(body, reply.rawHeader("Content-Type"));
        } catch (const JsonError &error) {
            outcome.fault = QString::fromStdString(error.what());
        }
        return outcome;
    }
    // An answer with a status that is no success is reported by its status
    // line; its body is not used.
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
