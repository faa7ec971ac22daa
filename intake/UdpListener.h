#pragma once
// The UDP listener: one IPv4 socket on all interfaces that receives contact
// datagrams on the main thread and can relay them from the same socket.

#include <QByteArray>
#include <QObject>
#include <QString>

class QUdpSocket;

class UdpListener : public QObject
{
    Q_OBJECT

public:
    // The largest datagram that is received whole.
    static constexpr int MaxDatagramSize = 5120;
    // Room for a burst while the main thread is busy; the kernel may grant less.
    static constexpr int RequestedReceiveBufferSize = 4 << 20;
    // Datagrams taken in one turn of the event loop; the socket's read
    // notification brings the rest in the next turns, so a flood cannot
    // starve timers, Exit or a termination request.
    static constexpr int MaxDatagramsPerTurn = 64;

    explicit UdpListener(QObject *parent = nullptr);
    ~UdpListener() override;

    // Binds 0.0.0.0:port without sharing the port; on failure the listener is
    // closed and `error` says why.
    bool bind(quint16 port, QString *error);
    void close();
    quint16 localPort() const;
    // What the kernel granted for the requested receive buffer.
    int receiveBufferSize() const;

    // Sends `datagram` unchanged to 127.0.0.1:port from the listening socket,
    // never to the listening port itself. Failures are ignored.
    void relay(const QByteArray &datagram, quint16 port);

    // Hands over the datagrams waiting in the socket, at most `maxDatagrams`.
    void receivePending(int maxDatagrams = MaxDatagramsPerTurn);

Q_SIGNALS:
    void datagramReceived(const QByteArray &datagram);
    void receiveFailed(const QString &message);

private:
    QUdpSocket *m_socket = nullptr;
    QByteArray m_receiveBuffer;
};
