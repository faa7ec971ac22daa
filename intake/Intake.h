#pragma once
// The contact intake: listener and relay, the inbound buffer tslBufferUDPIn,
// the drain timer, and the drain passes it runs one at a time and awaits.

#include "intake/DrainPass.h"
#include "intake/UdpListener.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

class ActivityLog;

class Intake : public QObject
{
    Q_OBJECT

public:
    static constexpr int DrainIntervalMs = 1500;

    Intake(QString databasePath, ActivityLog &log, const std::atomic<bool> &devMode,
           QObject *parent = nullptr);
    ~Intake() override;

    // Binds the listener to 0.0.0.0:port; on failure it stays closed.
    bool listen(quint16 port, QString &error);
    void stopListening();
    quint16 listeningPort() const { return m_UDPServer.localPort(); }
    int receiveBufferSize() const { return m_UDPServer.receiveBufferSize(); }
    // 0 turns the relay off; ports above 65535 never relay.
    void setProxyPort(qint64 port) { intProxyUDPPort = port; }

    void setDrainInterval(int milliseconds) { timerDataToLocalDB.setInterval(milliseconds); }
    const QStringList &inboundBuffer() const { return tslBufferUDPIn; }

    // The read handler of one datagram: relay, then the buffering step.
    void UDPServerUDPRead(const QByteArray &AData);

    // The listener takes what already waits in its socket and stops, running
    // passes are awaited and whatever is still buffered is stored on the
    // calling thread. Safe to call more than once.
    void shutdown();

Q_SIGNALS:
    // A datagram's text was appended to the inbound buffer.
    void datagramBuffered();

private:
    void UDPServerUDPException(const QString &AMessage);
    void TimerDataToDb();
    void passFinished(const DrainOutcome &outcome);

    QString m_databasePath;
    ActivityLog &m_log;
    const std::atomic<bool> &m_bolDevMode;
    UdpListener m_UDPServer;
    qint64 intProxyUDPPort = 0;
    QStringList tslBufferUDPIn;
    QTimer timerDataToLocalDB;
    QThreadPool m_drainWorkers;
    bool m_passRunning = false;
    bool m_drainPending = false; // the timer expired while a pass ran
    bool m_shutDown = false;
};
