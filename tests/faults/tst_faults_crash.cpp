// The client killed or stopped on a full disk: every datagram is in data.db
// a moment after it arrived, a start stores what an earlier run left, and the
// exit spool says "kept" only for what it wrote.

#include "FaultRig.h"
#include "store/DatabaseStartUp.h"
#include "store/ExitSpool.h"
#include "support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <sys/resource.h>

using TestSupport::ClientProcess;

namespace {

bool setFileSizeLimit(qint64 pid, rlim_t bytes)
{
    const rlimit limit{bytes, RLIM_INFINITY};
    return ::prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

QSet<QString> expectedCalls(const QString &prefix, int count)
{
    QSet<QString> calls;
    for (int index = 0; index < count; ++index)
        calls.insert(prefix + QLatin1Char('/') + QString::number(index, 36).toUpper());
    return calls;
}

// The client starting on a data.db that is already at the current version.
bool startOnExistingFile(ClientProcess &client)
{
    client.start();
    const QDeadlineTimer deadline(15000);
    while (!FaultRig::udpPortBound(FaultRig::BroadcastPort, client.process().processId())) {
        if (deadline.hasExpired() || client.process().state() != QProcess::Running)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A tagged-text contact without blanks between the tags.
QString contact(const QString &call, const QString &mycall)
{
    auto tag = [](const char *name, const QString &value) {
        return QStringLiteral("<%1:%2>%3").arg(QLatin1String(name)).arg(value.size()).arg(value);
    };
    return tag("call", call) + tag("mycall", mycall) + tag("mode", QStringLiteral("CW")) +
           tag("band", QStringLiteral("20m")) + tag("rst_rcvd", QStringLiteral("599")) +
           tag("rst_sent", QStringLiteral("599")) + tag("qso_date", QStringLiteral("20240115")) +
           tag("time_on", QStringLiteral("183005")) + QStringLiteral("<eor>");
}

void killNow(ClientProcess &client)
{
    client.process().kill();
    client.process().waitForFinished(10000);
}

} // namespace

class TestFaultsCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("CORVELA_SENDER_EXE"))); }

    // Killed 0.3 s after the last datagram, long before the drain: the next
    // start stores each contact once and says how many it drained.
    void killedClientLosesNoContact()
    {
        ClientProcess client;
        QVERIFY2(FaultRig::startClient(client), qPrintable(client.output().right(1500)));
        constexpr int Contacts = 40;
        QVERIFY(FaultRig::sendBurst(Contacts, QStringLiteral("CRASHA"), QStringLiteral("KILL")));
        QTest::qWait(300); // the moment of the kill is what this test is about
        killNow(client);
        QCOMPARE(FaultRig::storedCount(client.databasePath()), 0);

        QVERIFY(startOnExistingFile(client));
        QVERIFY2(
            client.waitForOutput(QStringLiteral("] Drained 40 contacts left in data.db by the last run")),
            qPrintable(client.output().right(1500)));
        QCOMPARE(FaultRig::storedCount(client.databasePath()), Contacts);
        QCOMPARE(FaultRig::storedCalls(client.databasePath()),
                 expectedCalls(QStringLiteral("KILL"), Contacts));
        QCOMPARE(client.terminate(), 0);
        QCOMPARE(FaultRig::storedCount(client.databasePath()), Contacts);
    }

    // Another program holds data.db's write lock while contacts arrive: the
    // window's thread goes on relaying each datagram at once, and every contact
    // is stored once after the lock goes.
    void lockedDatabaseKeepsTheWindowServing()
    {
        ClientProcess client;
        {
            Database db;
            DatabaseStartUp::run(db, client.databasePath(), [](const QString &) {});
        }
        QUdpSocket relay;
        relay.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(relay.bind(QHostAddress(QHostAddress::LocalHost), 0));
        TestSupport::writeDatabase(
            client.databasePath(),
            {QStringLiteral("UPDATE [config] SET [ProxyUDP]='Y', [ProxyUDPPort]=%1").arg(relay.localPort())});
        QVERIFY2(startOnExistingFile(client), qPrintable(client.output().right(1500)));

        Database locker;
        locker.open(client.databasePath());
        locker.exec(QStringLiteral("BEGIN IMMEDIATE"));
        QUdpSocket sender;
        sender.setProxy(QNetworkProxy::NoProxy);
        constexpr int Contacts = 10;
        int slowestRelayMs = 0;
        for (int index = 0; index < Contacts; ++index) {
            const QByteArray datagram =
                contact(QStringLiteral("LOCK/%1").arg(index), QStringLiteral("LOCKA")).toUtf8();
            QElapsedTimer relayed;
            relayed.start();
            sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), FaultRig::BroadcastPort);
            QVERIFY(TestSupport::waitUntil([&] { return relay.hasPendingDatagrams(); }, 5000));
            QCOMPARE(relay.receiveDatagram().data(), datagram);
            slowestRelayMs = qMax(slowestRelayMs, int(relayed.elapsed()));
            QTest::qWait(150); // spread over several of the client's flushes and a drain
        }
        QVERIFY2(slowestRelayMs < 1000, qPrintable(QString::number(slowestRelayMs)));
        QVERIFY2(
            client.waitForOutput(QStringLiteral("Could not store 10 contacts (database is locked); they wait "
                                                "for the next attempt"),
                                 15000),
            qPrintable(client.output().right(1500)));
        QCOMPARE(FaultRig::storedCount(client.databasePath()), 0);
        locker.exec(QStringLiteral("COMMIT"));
        locker.close();

        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()), Contacts, 15000);
        QCOMPARE(FaultRig::storedCalls(client.databasePath()),
                 expectedCalls(QStringLiteral("LOCK"), Contacts));
        // Stored means gone from the received datagrams, so a crash now adds none again.
        killNow(client);
        QVERIFY(startOnExistingFile(client));
        QCOMPARE(client.terminate(), 0);
        QVERIFY(!client.output().contains(QStringLiteral("Drained")));
        QCOMPARE(FaultRig::storedCount(client.databasePath()), Contacts);
    }

    // The spool of the last exit goes only once its contacts are in data.db:
    // a start that cannot store them, killed, loses none.
    void spoolStaysUntilItsContactsAreStored()
    {
        ClientProcess client;
        {
            Database db;
            DatabaseStartUp::run(db, client.databasePath(), [](const QString &) {});
            db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON logs BEGIN SELECT RAISE(ABORT, "
                                   "'refused by test'); END"));
        }
        QStringList entries;
        for (int index = 0; index < 5; ++index)
            entries << contact(QStringLiteral("SPOOL/%1").arg(index), QStringLiteral("SPOOLA"));
        QString error;
        QVERIFY2(ExitSpool::write(ExitSpool::pathFor(client.databasePath()), entries, &error),
                 qPrintable(error));

        QVERIFY2(startOnExistingFile(client), qPrintable(client.output().right(1500)));
        QVERIFY2(client.waitForOutput(QStringLiteral("Could not store 5 contacts")),
                 qPrintable(client.output().right(1500)));
        killNow(client);
        TestSupport::writeDatabase(client.databasePath(), {QStringLiteral("DROP TRIGGER refuse")});

        QVERIFY(startOnExistingFile(client));
        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()), 5, 10000);
        QCOMPARE(client.terminate(), 0);
        QCOMPARE(FaultRig::storedCalls(client.databasePath()), expectedCalls(QStringLiteral("SPOOL"), 5));
        QVERIFY(!QFile::exists(ExitSpool::pathFor(client.databasePath())));
    }

    // SIGTERM with a disk that takes no byte more: nothing can be kept, and
    // the line says how many contacts are lost instead of "kept".
    void fullDiskAtExitSaysWhatIsLost()
    {
        ClientProcess client;
        QVERIFY2(FaultRig::startClient(client), qPrintable(client.output().right(1500)));
        QVERIFY(setFileSizeLimit(client.process().processId(), 0));
        QVERIFY(FaultRig::sendBurst(30, QStringLiteral("FULLA"), QStringLiteral("FULL")));
        QVERIFY2(client.waitForOutput(QStringLiteral("Could not store 30 contacts (")),
                 qPrintable(client.output().right(1500)));
        QCOMPARE(client.terminate(), 0);
        const QString output = client.output();
        QVERIFY2(output.contains(QStringLiteral("] Could not store 30 contacts before closing (")),
                 qPrintable(output.right(1500)));
        QVERIFY2(output.contains(QStringLiteral("; 30 contacts could not be kept in data.db.spool (")) &&
                     output.contains(QStringLiteral(") and are lost")),
                 qPrintable(output.right(1500)));
        QVERIFY(!output.contains(QStringLiteral("kept in data.db.spool for the next start")));
        QVERIFY(!QFile::exists(ExitSpool::pathFor(client.databasePath())));
    }

    // Room for the small spool but none for data.db: the spool keeps what it
    // says, and the next start stores it.
    void fullDatabaseAtExitKeepsTheSpool()
    {
        ClientProcess client;
        QVERIFY2(FaultRig::startClient(client), qPrintable(client.output().right(1500)));
        // Every page that data.db or its log would write ends beyond 4 KiB.
        QVERIFY(setFileSizeLimit(client.process().processId(), 4096));
        QVERIFY(FaultRig::sendBurst(5, QStringLiteral("FULLB"), QStringLiteral("ROOM")));
        QVERIFY2(client.waitForOutput(QStringLiteral("Could not store 5 contacts (")),
                 qPrintable(client.output().right(1500)));
        QCOMPARE(client.terminate(), 0);
        QVERIFY2(
            client.output().contains(QStringLiteral("; they are kept in data.db.spool for the next start")),
            qPrintable(client.output().right(1500)));
        const ExitSpool::Contents kept = ExitSpool::read(ExitSpool::pathFor(client.databasePath()));
        QVERIFY2(kept.damage.isEmpty(), qPrintable(kept.damage));
        QCOMPARE(kept.entries.size(), 5);

        QVERIFY(startOnExistingFile(client));
        QVERIFY2(client.waitForOutput(
                     QStringLiteral("] Stored 5 contacts kept in data.db.spool at the last exit")),
                 qPrintable(client.output().right(1500)));
        QCOMPARE(client.terminate(), 0);
        QCOMPARE(FaultRig::storedCalls(client.databasePath()), expectedCalls(QStringLiteral("ROOM"), 5));
        QVERIFY(!QFile::exists(ExitSpool::pathFor(client.databasePath())));
    }
};

QTEST_GUILESS_MAIN(TestFaultsCrash)
#include "tst_faults_crash.moc"
