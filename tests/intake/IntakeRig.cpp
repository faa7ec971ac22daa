/*
 * Drives the client engine's intake for tests. The constructor wires log capture, starts the
 * scratch database, applies the config change and binds the listener; afterwards `send` posts
 * datagrams to that port, and `rows` and the wait helpers read back what the engine stored and
 * logged. `contact` and `qsoLineOf` share one timestamp, mode and RST pair, and 20m is written as
 * 14000, so a test can send one and expect the other.
 */
#include "IntakeRig.h"

#include "support/WaitUntil.h"

#include <QNetworkProxy>
#include <QTest>

IntakeRig::IntakeRig(const QString &configUpdate, int drainIntervalMs)
{
    m_sender.setProxy(QNetworkProxy::NoProxy);
    // The fixed prefix "[HH:MM:SS] " is 11 characters, so mid(11) leaves the bare message for
    // tests to compare.
    QObject::connect(&engine().log(), &ActivityLog::lineAdded, &engine().log(), [this](const QString &line) {
        m_lines << line.mid(QStringLiteral("[HH:MM:SS] ").size());
    });
    engine().startDatabase();
    // Lines from database start-up are dropped, so `lines()` begins with what the config change
    // and the bind produce.
    m_lines.clear();
    engine().db().exec(QStringLiteral("UPDATE config SET QSOBroadcastPort = 0"));
    if (!configUpdate.isEmpty())
        engine().db().exec(configUpdate);
    engine().intake().setDrainInterval(drainIntervalMs);
    engine().doBindingUDP();
}

void IntakeRig::send(const QByteArray &datagram)
{
    m_sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port());
}

QList<QStringList> IntakeRig::rows()
{
    QList<QStringList> result;
    const QStringList columns{"contest", "datetime", "from",    "to",      "frequency", "mode",
                              "RSTRecv", "RSTSent",  "EXCRecv", "EXCSent", "operator",  "grid"};
    for (const Database::Row &row : engine().db().query(QStringLiteral("SELECT * FROM logs ORDER BY id"))) {
        QStringList values;
        for (const QString &column : columns)
            values << row.value(column).toString();
        result << values;
    }
    return result;
}

bool IntakeRig::waitForRows(int count, int timeoutMs)
{
    TestSupport::waitUntil([&] { return rows().size() >= count; }, timeoutMs);
    // It waits for at least `count` rows, then asks for exactly `count`, so a surplus row fails
    // instead of passing.
    return rows().size() == count;
}

bool IntakeRig::waitForLine(const QString &line, int timeoutMs)
{
    return TestSupport::waitUntil([&] { return m_lines.contains(line); }, timeoutMs);
}

QByteArray IntakeRig::contact(const QString &call)
{
    return (QStringLiteral("<call:%1>%2<mycall:3>OWN<mode:2>CW<band:3>20m<rst_rcvd:3>599<rst_sent:3>579"
                           "<timestamp>2024-01-15 18:30:05<eor>")
                .arg(call.size())
                .arg(call))
        .toUtf8();
}

QString IntakeRig::qsoLineOf(const QString &call)
{
    return QStringLiteral(" - QSO: [2024-01-15 18:30:05] %1 (14000 - CW) RST 599/579").arg(call);
}
