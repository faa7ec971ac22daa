#pragma once
// A client engine on a scratch database with its listener on a free loopback
// port and a short drain interval, plus a sender and the captured log lines.

#include "support/EngineFixture.h"

#include <QStringList>
#include <QUdpSocket>

class IntakeRig
{
public:
    static constexpr int ShortDrainMs = 100;

    // `configUpdate` runs on the fresh config row before the first bind.
    explicit IntakeRig(const QString &configUpdate = {}, int drainIntervalMs = ShortDrainMs);

    ClientEngine &engine() { return m_fixture.engine(); }
    QString databasePath() const { return m_fixture.databasePath(); }
    quint16 port() { return engine().intake().listeningPort(); }

    void send(const QByteArray &datagram);
    // Activity-log lines without their time prefix, in order.
    const QStringList &lines() const { return m_lines; }
    // The logs rows as lists of the twelve text columns, by id.
    QList<QStringList> rows();
    // Waits until logs holds `count` rows.
    bool waitForRows(int count, int timeoutMs = 5000);
    bool waitForLine(const QString &line, int timeoutMs = 5000);

    // A valid tagged-text contact with worked callsign `call`.
    static QByteArray contact(const QString &call);
    static QString qsoLineOf(const QString &call);

private:
    QStringList m_lines;
    QUdpSocket m_sender;
    EngineFixture m_fixture{EngineFixture::Start::EngineOnly}; // last: its shutdown still writes lines
};
