#pragma once
// The live server: TCP ports on 127.0.0.1 that take JSON-line requests, the
// accounts' logins and contacts behind them, and the faults played on purpose.

#include "ServerOptions.h"
#include "ServerStore.h"

#include <QJsonObject>
#include <QObject>

class QTcpServer;

class LiveServer : public QObject
{
    Q_OBJECT

public:
    LiveServer(ServerStore *store, const LiveFaults &faults, QObject *parent = nullptr);

    // Listens on 127.0.0.1:`port` (0 picks one); the port taken goes to
    // `boundPort`. False with the socket's reason in `error`.
    bool listen(quint16 port, quint16 *boundPort, QString *error);

    const LiveFaults &faults() const { return m_faults; }

    // The reply to a login request; `callsign` becomes the account logged in
    // on success and is emptied on failure.
    QJsonObject login(const QJsonObject &request, QString *callsign);
    // The reply to a contact of the account `callsign`.
    QJsonObject receiveContact(const QString &callsign, const QJsonObject &request);

    static QJsonObject errorReply(const QString &code, const QString &message);

private:
    void acceptConnections(QTcpServer *server);
    // The code a contact is refused with on purpose; empty when it is taken.
    QString refusalCode(const ServerStore::ContactFields &fields) const;

    ServerStore *m_store;
    LiveFaults m_faults;
    int m_contactsReceived = 0;
};
