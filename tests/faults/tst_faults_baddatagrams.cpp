// Datagrams the real client takes without storing: a flood of datagrams too
// long to receive writes two lines instead of one each.

#include "FaultRig.h"

#include <QTest>
#include <QUdpSocket>

using TestSupport::ClientProcess;

namespace {

QByteArray n1mm(const QString &root, const QString &children)
{
    return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<" + root + ">\r\n\t<app>N1MM</app>\r\n" +
            children + "\r\n</" + root + ">\r\n")
        .toUtf8();
}

// The children of a contact logged by N1MM Logger+ with `call`.
QString contactChildren(const QString &call)
{
    return "\t<timestamp>2026-10-07 "
           "08:48:27</timestamp>\r\n\t<mycall>SQ8BWM</mycall>\r\n\t<band>14</band>\r\n"
           "\t<mode>CW</mode>\r\n\t<call>" +
           call + "</call>\r\n\t<snt>599</snt>\r\n\t<rcv>599</rcv>\r\n\t<comment></comment>";
}

QString qsoLineOf(const QString &call)
{
    return " - QSO: [2026-10-07 08:48:27] " + call + " (14000 - CW) RST 599/599";
}

bool send(const QByteArray &datagram)
{
    QUdpSocket socket;
    return socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), FaultRig::BroadcastPort) ==
           datagram.size();
}

// The activity-log lines of the client's stdout, without their time.
QStringList logLines(ClientProcess &client)
{
    QStringList lines;
    for (const QString &line : client.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.mid(line.indexOf(QLatin1String("] ")) + 2);
    return lines;
}

} // namespace

class TestFaultsBadDatagrams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each datagram too long to receive used to write its own line.
    void floodOfOversizeDatagramsWritesTwoLines()
    {
        ClientProcess client;
        QVERIFY(FaultRig::startClient(client));
        constexpr int Datagrams = 20000;
        QUdpSocket socket;
        const QByteArray tooLong(6000, 'x');
        int sent = 0;
        for (int i = 0; i < Datagrams; ++i)
            sent += socket.writeDatagram(tooLong, QHostAddress(QHostAddress::LocalHost),
                                         FaultRig::BroadcastPort) == tooLong.size();
        QVERIFY(sent > Datagrams / 2);
        QVERIFY(send(n1mm("contactinfo", contactChildren(QStringLiteral("SENTINEL")))));
        QVERIFY(client.waitForOutput(qsoLineOf(QStringLiteral("SENTINEL")), 60000));
        QCOMPARE(client.terminate(), 0);

        const QStringList lines = logLines(client).filter(QStringLiteral("UDP Exception"));
        const QString first =
            QStringLiteral("UDP Exception: a datagram longer than the 5120-byte receive buffer was dropped");
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), first);
        QVERIFY2(lines.last().startsWith(first + " (") && lines.last().endsWith(" more in the last minute)"),
                 qPrintable(lines.last()));
        const int more = lines.last().section(QLatin1Char('('), -1).section(QLatin1Char(' '), 0, 0).toInt();
        QVERIFY2(more >= 1 && more < sent, qPrintable(lines.last()));
    }
};

QTEST_GUILESS_MAIN(TestFaultsBadDatagrams)
#include "tst_faults_baddatagrams.moc"
