// Faults around the intake with the real client: a stdout whose reader has
// gone away, and a relay set to the broadcast port itself. The client keeps
// running and stores every contact.

#include "FaultRig.h"

#include <QTest>

using TestSupport::ClientProcess;

class TestFaultsIntake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // As `Tarnel | head -1`: the reader takes one line and ends.
    void closedStdoutNeverEndsTheClientNorLosesAContact()
    {
        QProcess head;
        ClientProcess client;
        client.process().setStandardOutputProcess(&head);
        head.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("1")});
        QVERIFY(head.waitForStarted());
        client.start();
        QVERIFY(head.waitForFinished(15000));
        QVERIFY(head.readAllStandardOutput().contains("Local database file: "));
        QVERIFY(FaultRig::waitForBroadcastPort(client, 15000));

        constexpr int Contacts = 2000;
        QVERIFY(FaultRig::sendBurst(Contacts, QStringLiteral("FAULTP"), QStringLiteral("PIPE")));
        QTRY_VERIFY_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()) == Contacts ||
                                     client.process().state() != QProcess::Running,
                                 30000);
        QCOMPARE(client.process().state(), QProcess::Running);
        QCOMPARE(FaultRig::storedCount(client.databasePath()), Contacts);
        QCOMPARE(client.terminate(), 0);
    }

    // A relay to the broadcast port would loop each datagram back to the
    // listener: the relay stays off and says so, and the client works on.
    void relayToTheBroadcastPortNeverFreezesTheClient()
    {
        ClientProcess client;
        client.start();
        QVERIFY(client.waitForOutput(QStringLiteral("Database successfully upgraded to version 5")));
        QCOMPARE(client.terminate(), 0);
        TestSupport::writeDatabase(client.databasePath(),
                                   {QStringLiteral("UPDATE [config] SET [ProxyUDP]='Y', [ProxyUDPPort]=%1")
                                        .arg(FaultRig::BroadcastPort)});
        client.start();
        QVERIFY(FaultRig::waitForBroadcastPort(client, 15000));

        constexpr int Contacts = 5;
        QVERIFY(FaultRig::sendBurst(Contacts, QStringLiteral("FAULTR"), QStringLiteral("RELAY")));
        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()), Contacts, 10000);
        QCOMPARE(client.terminate(), 0);
        QCOMPARE(
            client.output().count(QStringLiteral("] UDP relay is off: the proxy UDP port 12060 is the QSO "
                                                 "broadcast port itself")),
            1);
    }
};

QTEST_GUILESS_MAIN(TestFaultsIntake)
#include "tst_faults_intake.moc"
