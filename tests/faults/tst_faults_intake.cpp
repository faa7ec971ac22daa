// Faults around the intake with the real client: a stdout whose reader has
// gone away. The client keeps running and stores every contact.

#include "FaultRig.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

using TestSupport::ClientProcess;

namespace {

bool waitForBroadcastPort(ClientProcess &client)
{
    const QDeadlineTimer deadline(15000);
    while (!FaultRig::udpPortBound(FaultRig::BroadcastPort, client.process().processId())) {
        if (deadline.hasExpired() || client.process().state() != QProcess::Running)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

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
        QVERIFY(head.readAllStandardOutput().contains("Local database connection established"));
        QVERIFY(waitForBroadcastPort(client));

        constexpr int Contacts = 2000;
        QVERIFY(FaultRig::sendBurst(Contacts, QStringLiteral("FAULTP"), QStringLiteral("PIPE")));
        QTRY_VERIFY_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()) == Contacts ||
                                     client.process().state() != QProcess::Running,
                                 30000);
        QCOMPARE(client.process().state(), QProcess::Running);
        QCOMPARE(FaultRig::storedCount(client.databasePath()), Contacts);
        QCOMPARE(client.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFaultsIntake)
#include "tst_faults_intake.moc"
