#pragma once
// The HTTPS port of the web login API on 127.0.0.1: TLS with the local
// server certificate, one request per connection.

#include <QObject>
#include <QSslConfiguration>

class QSslServer;
class QTcpSocket;
class ServerStore;

class WebServer : public QObject
{
    Q_OBJECT

public:
    WebServer(ServerStore *store, const QSslConfiguration &tls, QObject *parent = nullptr);

    // Listens on 127.0.0.1:`port` (0 picks one); the port taken goes to
    // `boundPort`. False with the socket's reason in `error`.
    bool listen(quint16 port, quint16 *boundPort, QString *error);

    // How long a connection may stay open, handshake included.
    static constexpr int ConnectionTimeoutMs = 30000;

private:
    void acceptConnections();
    void serve(QTcpSocket *socket);

    ServerStore *m_store;
    QSslServer *m_server;
};
