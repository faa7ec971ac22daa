#include "intake/UdpListener.h"

#include <QNetworkProxy>
#include <QUdpSocket>
#include <QVariant>

UdpListener::UdpListener(QObject *parent)
    : QObject(parent)
    , m_receiveBuffer(MaxDatagramSize, Qt::Uninitialized)
{}

UdpListener::~UdpListener()
{
    close();
}

bool UdpListener::bind(quint16 port, QString *error)
{
    close();
    auto *socket = new QUdpSocket(this);
    // A local listener never goes through a proxy, whatever the environment says.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Qt turns broadcast permission on for every UDP socket it creates; the
    // explicit mode keeps SO_REUSEADDR off, so a port in use fails here.
    if (!socket->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
        if (error)
            *error = socket->errorString();
        delete socket;
        return false;
    }
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, RequestedReceiveBufferSize);
    connect(socket, &QUdpSocket::readyRead, this, [this] { receivePending(); });
    m_socket = socket;
    return true;
}

void UdpListener::close()
{
    delete m_socket;
    m_socket = nullptr;
}

quint16 UdpListener::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

int UdpListener::receiveBufferSize() const
{
    return m_socket ? m_socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() : 0;
}

void UdpListener::relay(const QByteArray &datagram, quint16 port)
{
    if (m_socket && port != m_socket->localPort())
        m_socket->writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port);
}

void UdpListener::receivePending(int maxDatagrams)
{
    // One text for every datagram too long, so that repeats read as one
    // reason; made once, as a flood of them must cost little.
    static const QString tooLong =
        QStringLiteral("a datagram longer than the %1-byte receive buffer was dropped").arg(MaxDatagramSize);
    // A handler may close the socket (a rebind from a dialog), so look again each time.
    qint64 size = 0;
    for (int taken = 0; taken < maxDatagrams && m_socket && (size = m_socket->pendingDatagramSize()) >= 0;
         ++taken) {
        const qint64 received = m_socket->readDatagram(m_receiveBuffer.data(), MaxDatagramSize);
        if (received < 0) {
            Q_EMIT receiveFailed(m_socket->errorString());
            return;
        }
        if (size > MaxDatagramSize) {
            Q_EMIT receiveFailed(tooLong);
            continue;
        }
        Q_EMIT datagramReceived(QByteArray(m_receiveBuffer.constData(), received));
    }
}
