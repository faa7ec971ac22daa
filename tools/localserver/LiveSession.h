#pragma once
// One connection to the live server: request lines in, one JSON reply line
// each, in order; the connection's login and its count of contacts.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class LiveServer;
class QTcpSocket;

class LiveSession : public QObject
{
    Q_OBJECT

public:
    // Becomes a child of `socket` and ends with it.
    LiveSession(QTcpSocket *socket, LiveServer *server);

    // Longest request line accepted, line end excluded.
    static constexpr qsizetype MaxLineBytes = 65536;
    // Input held while replies are delayed; a client that sends more is dropped.
    static constexpr qsizetype MaxUnansweredBytes = 16 * MaxLineBytes;

private:
    void readRequests();
    void answerNextLines();
    QJsonObject answer(const QByteArray &line);
    QJsonObject answerRequest(const QJsonObject &request);
    void send(const QJsonObject &reply);
    void write(const QJsonObject &reply);

    QTcpSocket *m_socket;
    LiveServer *m_server;
    QByteArray m_buffer;
    QString m_callsign;
    int m_contactsAnswered = 0;
    bool m_replyPending = false;
    bool m_closing = false;
};
