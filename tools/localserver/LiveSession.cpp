/*
 * Runs one client connection of the live server. Bytes from the socket collect in m_buffer,
 * answerNextLines splits them into lines, answer parses each as a JSON object, and answerRequest
 * routes it to LiveServer. Replies go through send, which either writes at once or, with a
 * configured delay, holds back further lines until a timer writes the reply and resumes the loop.
 * m_replyPending and m_closing together keep replies in request order and close the socket only
 * after the last reply is written.
 */
#include "LiveSession.h"

#include "Console.h"
#include "LiveServer.h"
#include "store/Database.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>
#include <QTimer>

LiveSession::LiveSession(QTcpSocket *socket, LiveServer *server)
    : QObject(socket)
    , m_socket(socket)
    , m_server(server)
{
    // The disconnect lambda below is tied to this session, so it logs only while the session
    // exists.
    connect(socket, &QTcpSocket::readyRead, this, &LiveSession::readRequests);
    Console::printLine(QStringLiteral("CONNECT %1:%2 on port %3")
                           .arg(socket->peerAddress().toString())
                           .arg(socket->peerPort())
                           .arg(socket->localPort()));
    connect(socket, &QTcpSocket::disconnected, this, [socket] {
        Console::printLine(
            QStringLiteral("DISCONNECT %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
    });
}

void LiveSession::readRequests()
{
    m_buffer += m_socket->readAll();
    // Checked before lines are split, so while a delayed reply is pending the buffer grows to at
    // most 16 lines' worth before the client is dropped.
    if (m_buffer.size() > MaxUnansweredBytes) {
        Console::printLine(QStringLiteral("DROP %1:%2: too much unanswered input")
                               .arg(m_socket->peerAddress().toString())
                               .arg(m_socket->peerPort()));
        m_socket->abort();
        return;
    }
    answerNextLines();
}

void LiveSession::answerNextLines()
{
    // Stops while a delayed reply waits, so later lines are answered only after that reply is
    // written. Once closing is set, no further lines are answered.
    while (!m_replyPending && !m_closing) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0) {
            // A partial line over the limit can never be answered, so the buffer is dropped and
            // the connection closes after the error reply.
            if (m_buffer.size() > MaxLineBytes) {
                m_buffer.clear();
                m_closing = true;
                send(LiveServer::errorReply(QStringLiteral("BAD_REQUEST"),
                                            QStringLiteral("Request line too long")));
            }
            return;
        }
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        // Accepts both LF and CRLF line ends; blank lines get no reply.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            send(answer(line));
    }
}

QJsonObject LiveSession::answer(const QByteArray &line)
{
    // A complete line can still exceed the limit when it arrives in one read together with its
    // newline.
    if (line.size() > MaxLineBytes)
        return LiveServer::errorReply(QStringLiteral("BAD_REQUEST"), QStringLiteral("Request line too long"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return LiveServer::errorReply(QStringLiteral("BAD_REQUEST"),
                                      QStringLiteral("Request is not a JSON object"));
    try {
        return answerRequest(document.object());
    } catch (const DatabaseError &error) {
        Console::printError(QStringLiteral("Request failed: ") + error.message());
        return LiveServer::errorReply(QStringLiteral("SERVER_ERROR"),
                                      QStringLiteral("The server could not answer"));
    }
}

QJsonObject LiveSession::answerRequest(const QJsonObject &request)
{
    const QString type = request.value(QStringLiteral("type")).toString();
    // A login replaces the session's callsign, and a failed one empties it, which logs the
    // connection out.
    if (type == QLatin1String("login"))
        return m_server->login(request, &m_callsign);
    if (type != QLatin1String("qso"))
        return LiveServer::errorReply(QStringLiteral("BAD_REQUEST"), QStringLiteral("Unknown request type"));
    if (m_callsign.isEmpty())
        return LiveServer::errorReply(QStringLiteral("NOT_LOGGED_IN"), QStringLiteral("Log in first"));
    const QJsonObject reply = m_server->receiveContact(m_callsign, request);
    const int closeAfter = m_server->faults().closeAfter;
    // Only contacts answered after login count, refused ones included. For example, closeAfter 2
    // closes the connection after the reply to the second contact.
    if (closeAfter > 0 && ++m_contactsAnswered >= closeAfter)
        m_closing = true;
    return reply;
}

void LiveSession::send(const QJsonObject &reply)
{
    const int delayMs = m_server->faults().delayMs;
    if (delayMs <= 0) {
        write(reply);
        return;
    }
    // While the flag is set, answerNextLines leaves further lines in the buffer. The timer
    // callback clears it, writes the reply, and resumes the loop.
    m_replyPending = true;
    // The timer's context is this session, so it never fires once the session is gone.
    QTimer::singleShot(delayMs, this, [this, reply] {
        m_replyPending = false;
        write(reply);
        answerNextLines();
    });
}

void LiveSession::write(const QJsonObject &reply)
{
    // A reply for a peer that has already left is dropped.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    // Disconnects only when closing is set and no reply is waiting, after the final reply has been
    // queued on the socket.
    if (m_closing && !m_replyPending) {
        Console::printLine(
            QStringLiteral("CLOSE %1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort()));
        m_socket->disconnectFromHost();
    }
}
