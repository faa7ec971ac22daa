/*
 * Answers the live server's login and contact requests for every connection and plays deliberate
 * faults. listen opens a loopback TCP server, and each accepted socket gets a LiveSession, which
 * parses request lines and calls login and receiveContact here. All sessions share the copied
 * LiveFaults and the contact counter. So the every-Nth refusal counts contacts across connections,
 * and the one-time login failure is used up by whichever login comes first. A contact is checked
 * for text members, may be refused on purpose, and is then stored through ServerStore.
 */
#include "LiveServer.h"

#include "Console.h"
#include "LiveSession.h"
#include "ServerStore.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Members every contact must carry. The other names in ServerStore::contactFields may be absent,
// but must be strings when present.
const QStringList RequiredContactFields = {QStringLiteral("from"), QStringLiteral("to"),
                                           QStringLiteral("datetime"), QStringLiteral("mode"),
                                           QStringLiteral("frequency")};

// The contact's members as texts; false with a reason when one is not text
// or a required one is missing.
bool readContact(const QJsonObject &request, ServerStore::ContactFields *fields, QString *problem)
{
    // Walks the store's field list, so members not in it are ignored and the map holds only known
    // names.
    for (const QString &field : ServerStore::contactFields()) {
        const QJsonValue value = request.value(field);
        if (value.isUndefined() && !RequiredContactFields.contains(field))
            continue;
        if (!value.isString()) {
            *problem = value.isUndefined() ? QStringLiteral("Missing member: ") + field
                                           : QStringLiteral("Member is not a string: ") + field;
            return false;
        }
        fields->insert(field, value.toString());
    }
    return true;
}

// One console line per contact. Example: from K1ABC to W2XYZ gives "K1ABC x W2XYZ <datetime>
// <frequency> <mode>", with frequency placed before mode.
QString describeContact(const ServerStore::ContactFields &fields)
{
    return QStringLiteral("%1 x %2 %3 %4 %5")
        .arg(fields.value(QStringLiteral("from")), fields.value(QStringLiteral("to")),
             fields.value(QStringLiteral("datetime")), fields.value(QStringLiteral("frequency")),
             fields.value(QStringLiteral("mode")));
}

} // namespace

LiveServer::LiveServer(ServerStore *store, const LiveFaults &faults, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_faults(faults)
{}

bool LiveServer::listen(quint16 port, quint16 *boundPort, QString *error)
{
    // Each call adds another QTcpServer child, so one LiveServer can listen on several ports. On
    // failure the new server is deleted at once.
    auto *server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        *error = server->errorString();
        delete server;
        return false;
    }
    *boundPort = server->serverPort();
    // The lambda captures which server signalled, so acceptConnections drains the right queue.
    connect(server, &QTcpServer::newConnection, this, [this, server] { acceptConnections(server); });
    return true;
}

void LiveServer::acceptConnections(QTcpServer *server)
{
    // Drains every pending connection, because one newConnection signal can stand for several.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // The socket deletes itself after disconnecting, and the LiveSession created next is its
        // child, so both end together.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        new LiveSession(socket, this);
    }
}

QJsonObject LiveServer::errorReply(const QString &code, const QString &message)
{
    return {{QStringLiteral("type"), QStringLiteral("error")},
            {QStringLiteral("code"), code},
            {QStringLiteral("message"), message}};
}

QJsonObject LiveServer::login(const QJsonObject &request, QString *callsign)
{
    // Cleared first, so a failed login also logs the connection out.
    callsign->clear();
    const QJsonValue password = request.value(QStringLiteral("password"));
    if (!password.isString())
        return errorReply(QStringLiteral("BAD_REQUEST"), QStringLiteral("Login needs a password string"));
    // The once-only fault is cleared before replying, so only the first login that carries a
    // password string is refused; a login without one does not use it up.
    if (m_faults.authFailedOnce) {
        m_faults.authFailedOnce = false;
        Console::printLine(QStringLiteral("LOGIN refused once on purpose (AUTH_FAILED)"));
        return errorReply(QStringLiteral("AUTH_FAILED"), QStringLiteral("Authentication failed"));
    }
    *callsign = m_store->callsignForHash(password.toString());
    if (callsign->isEmpty()) {
        Console::printLine(QStringLiteral("LOGIN failed: unknown hash"));
        return errorReply(QStringLiteral("AUTH_FAILED"), QStringLiteral("Authentication failed"));
    }
    Console::printLine(
        QStringLiteral("LOGIN %1 (%2)").arg(*callsign, request.value(QStringLiteral("version")).toString()));
    return {{QStringLiteral("type"), QStringLiteral("login_ok")}};
}

QString LiveServer::refusalCode(const ServerStore::ContactFields &fields) const
{
    // The worked-callsign refusal is checked first and wins over the every-Nth one; the callsign
    // is trimmed and compared without regard to case.
    if (!m_faults.refuseCall.isEmpty() &&
        fields.value(QStringLiteral("to")).trimmed().compare(m_faults.refuseCall, Qt::CaseInsensitive) == 0)
        return m_faults.refuseCallCode;
    // Uses the count already raised for this contact, so refuseEvery 3 refuses the 3rd, 6th and
    // 9th contact received over all connections. Malformed contacts are not counted, but refused
    // ones are.
    if (m_faults.refuseEvery > 0 && m_contactsReceived % m_faults.refuseEvery == 0)
        return m_faults.refuseCode;
    return {};
}

QJsonObject LiveServer::receiveContact(const QString &callsign, const QJsonObject &request)
{
    ServerStore::ContactFields fields;
    QString problem;
    if (!readContact(request, &fields, &problem))
        return errorReply(QStringLiteral("BAD_REQUEST"), problem);
    // Counted only once the contact is well formed, before any refusal is decided.
    ++m_contactsReceived;
    const QString refusal = refusalCode(fields);
    if (!refusal.isEmpty()) {
        Console::printLine(QStringLiteral("REFUSED %1 (%2)").arg(describeContact(fields), refusal));
        return errorReply(refusal, QStringLiteral("Contact refused on purpose"));
    }
    // A store failure reaches the client as STORE_FAILED, and the connection stays open.
    try {
        m_store->storeContact(callsign, fields);
    } catch (const DatabaseError &error) {
        Console::printError(QStringLiteral("Contact not stored: ") + error.message());
        return errorReply(QStringLiteral("STORE_FAILED"), QStringLiteral("Contact could not be stored"));
    }
    Console::printLine(QStringLiteral("QSO ") + describeContact(fields));
    return {{QStringLiteral("type"), QStringLiteral("qso_ok")}};
}
