#pragma once
// A scripted live server for the upload tests: a real QTcpServer on
// 127.0.0.1, port 0, served by the test's own event loop. It records every
// request line and answers each one as the test's script says.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

class FakeLiveServer : public QObject
{
    Q_OBJECT

public:
    enum class After { Stay, Close, Reset };
    struct Answer
    {
        QByteArray bytes; // nothing: the request is never answered
        After after = After::Stay;
        // Above 0: the bytes go one at a time, this far apart (`after` is not used).
        int byteEveryMs = 0;
    };
    struct Request
    {
        int connection;
        QByteArray line; // without CR LF
        QJsonObject object;
        QString type() const { return object.value(QStringLiteral("type")).toString(); }
    };
    using Script = std::function<Answer(const Request &request)>;

    // Port 0 picks a free port; port() is 0 when `port` cannot be had.
    explicit FakeLiveServer(quint16 port = 0);

    quint16 port() const { return m_server.serverPort(); }
    // The default script: "login_ok" to a login, "qso_ok" to a qso.
    static Answer acknowledge(const Request &request);
    void setScript(Script script) { m_script = std::move(script); }
    // Accepted connections are closed at once, before any request.
    void setCloseOnAccept(bool close) { m_closeOnAccept = close; }

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsOfType(const QString &type) const;
    int connectionCount() const { return int(m_connections.size()); }
    bool isConnected(int connection) const;
    // The server ends every open connection (an idle close).
    void closeAll();

private:
    void accept();
    void readRequests(int connection);
    void trickle(QTcpSocket *socket, const QByteArray &bytes, int everyMs);

    QTcpServer m_server;
    QList<QTcpSocket *> m_connections;
    QList<QByteArray> m_pending;
    QList<Request> m_requests;
    Script m_script = acknowledge;
    bool m_closeOnAccept = false;
};
