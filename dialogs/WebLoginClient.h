#pragma once
// The HTTPS client of the web login API: one exchange at a time, run by the
// event loop so the window stays responsive; the answer comes back on its thread.
// The login goes to the configured origin only, its reply is capped in size,
// and the whole exchange in time.

#include "dialogs/LoginReply.h"

#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

struct WebLoginSettings
{
    static constexpr int DefaultTimeoutMs = 30000;
    // The reply holds three short members; anything larger is no login reply.
    static constexpr qint64 DefaultMaxReplyBytes = 64 * 1024;

    QString baseUrl;                  // https origin of the login API and the account pages
    QString extraCaFile;              // PEM file of CA certificates trusted beside the system store
    int timeoutMs = DefaultTimeoutMs; // bounds the whole exchange, redirects included
    qint64 maxReplyBytes = DefaultMaxReplyBytes;

    // CORVELA_WEB_BASE and CORVELA_CA_FILE, read once per process.
    static const WebLoginSettings &fromEnvironment();
};

class WebLoginClient : public QObject
{
    Q_OBJECT

public:
    // What an exchange ends with: an answer, or `fault` holding the text of a
    // reply member that could not be read (for the default error report).
    struct Outcome
    {
        LoginAnswer answer;
        QString fault;
    };
    using Done = std::function<void(const Outcome &outcome)>;

    static inline const QString LoginPath = QStringLiteral("/api/login.json");

    // The callsign as it is sent and stored: trimmed of characters up to
    // U+0020, ASCII letters upper-cased.
    static QString sentCallsign(const QString &callsign);

    explicit WebLoginClient(const WebLoginSettings &settings, QObject *parent = nullptr);
    ~WebLoginClient() override;

    bool busy() const { return m_reply != nullptr; }

    // Posts callsign (upper-cased, trimmed) and password; `done` runs once,
    // later, from the event loop. Ignored while an exchange runs.
    void post(const QString &callsign, const QString &password, Done done);
    // Abandons the running exchange; its `done` never runs.
    void cancel();

private:
    void finish();
    // Ends the running exchange with `errMsg` as its answer.
    void fail(const QString &errMsg);
    void send(const QUrl &url, bool withBody);
    // Sends the request again to the place a redirect names; false when the
    // reply is no redirect, or one that is refused (with `errMsg` then).
    bool followRedirect(QNetworkReply &reply, QString *errMsg);
    void limitReplySize();
    Outcome outcomeOf(QNetworkReply &reply) const;

    WebLoginSettings m_settings;
    QUrl m_origin;
    QNetworkAccessManager *m_manager = nullptr;
    QSslConfiguration m_tls; // TLS 1.2 only, system CAs plus the extra file
    QNetworkReply *m_reply = nullptr;
    QTimer *m_deadline = nullptr;
    QString m_failure; // why the exchange was ended here, if it was
    QByteArray m_body; // the form, kept for a redirect that posts it again
    int m_redirects = 0;
    Done m_done;
};
