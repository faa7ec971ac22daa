// Faults on the live server side with the real client: a server killed in
// the middle of a cycle, a server that never answers, a burst of datagrams
// while an upload runs, and data.db locked by another program while the
// server acknowledges. No contact may be lost or sent twice.

#include "FaultRig.h"
#include "store/Database.h"
#include "support/LocalServerProcess.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::ClientProcess;

namespace {
const QStringList LiveHost = {QStringLiteral("CORVELA_LIVE_HOST=127.0.0.1")};
}

class TestFaultsLive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverKilledInTheMiddleOfACycleLosesNothing()
    {
        const QString callsign = QStringLiteral("FAULTA");
        QTemporaryDir serverDir;
        const QString serverDb = serverDir.filePath(QStringLiteral("live.db"));
        const QStringList serverArgs =
            FaultRig::liveServerArguments(serverDb, callsign + QStringLiteral(":pw"),
                                          {QStringLiteral("--delay-ms"), QStringLiteral("100")});
        auto server = std::make_unique<LocalServerProcess>(serverArgs);
        QVERIFY(server->ready());

        ClientProcess client(LiveHost);
        QVERIFY2(FaultRig::startClient(client, callsign, server->hashOf(callsign)),
                 qPrintable(client.output().right(1500)));
        constexpr int Contacts = 40;
        QVERIFY(FaultRig::sendBurst(Contacts, callsign, QStringLiteral("KILL")));
        QTRY_VERIFY_WITH_TIMEOUT(FaultRig::deliveredCalls(serverDb).size() >= 3, 20000);

        server.reset(); // SIGKILL while the cycle waits for a reply
        QVERIFY(FaultRig::deliveredCalls(serverDb).size() < Contacts);
        server = std::make_unique<LocalServerProcess>(serverArgs);
        QVERIFY(server->ready());

        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::deliveredCalls(serverDb).size(), qsizetype(Contacts), 40000);
        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()), 0, 10000);
        QCOMPARE(client.terminate(), 0);
    }

    void serverThatNeverAnswersKeepsContactsAndTheClientStillEnds()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, FaultRig::LivePort));
        int connections = 0;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (silent.nextPendingConnection())
                ++connections;
        });

        const QString callsign = QStringLiteral("FAULTB");
        ClientProcess client(LiveHost);
        QVERIFY2(FaultRig::startClient(client, callsign, QStringLiteral("silent-hash")),
                 qPrintable(client.output().right(1500)));
        FaultRig::storeContacts(client.databasePath(), callsign, 3);

        QVERIFY2(client.waitForOutput(QStringLiteral("Login JSON failed (FAULTB): NO_RESPONSE Login: Can't "
                                                     "receive response from live server"),
                                      20000),
                 qPrintable(client.output().right(1500)));
        QCOMPARE(FaultRig::storedCount(client.databasePath()), 3);

        // The next cycle waits for its login reply when the request to end comes.
        const int before = connections;
        QTRY_VERIFY_WITH_TIMEOUT(connections > before, 10000);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(client.terminate(10000), 0);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(FaultRig::storedCount(client.databasePath()), 3);
    }

    // Another program holds data.db's write lock while the server acknowledges:
    // each contact reaches the server once, also in the cycles while the lock
    // stays, and all are removed once it goes.
    void writeLockedDatabaseSendsEachContactOnce()
    {
        const QString callsign = QStringLiteral("FAULTL");
        QTemporaryDir serverDir;
        const QString serverDb = serverDir.filePath(QStringLiteral("live.db"));
        LocalServerProcess server(FaultRig::liveServerArguments(serverDb, callsign + QStringLiteral(":pw")));
        QVERIFY(server.ready());
        const auto received = [&serverDb] { // every contact the server took, repeats included
            Database db;
            db.open(serverDb);
            return db.query(QStringLiteral("SELECT [id] FROM [contacts]")).size();
        };
        ClientProcess client(LiveHost);
        QVERIFY2(FaultRig::startClient(client, callsign, server.hashOf(callsign)),
                 qPrintable(client.output().right(1500)));

        constexpr int Contacts = 20;
        FaultRig::storeContacts(client.databasePath(), callsign, Contacts);
        Database locker;
        locker.open(client.databasePath());
        locker.exec(QStringLiteral("BEGIN IMMEDIATE"));
        QVERIFY2(
            client.waitForOutput(
                QStringLiteral("acknowledged contacts wait to be removed from data.db: database is locked"),
                30000),
            qPrintable(client.output().right(1500)));
        // A whole cycle more under the lock: it logs in and sends nothing.
        const auto logins = [&server] { return server.output().count(QStringLiteral("LOGIN FAULTL")); };
        const qsizetype loggedIn = logins();
        QTRY_VERIFY_WITH_TIMEOUT(logins() >= loggedIn + 2, 40000);
        QCOMPARE(received(), Contacts);

        locker.exec(QStringLiteral("ROLLBACK"));
        QVERIFY2(client.waitForOutput(QStringLiteral("acknowledged contacts from data.db"), 30000),
                 qPrintable(client.output().right(1500)));
        QCOMPARE(FaultRig::storedCount(client.databasePath()), 0);
        QCOMPARE(received(), Contacts);
        QVERIFY(!client.output().contains(QStringLiteral("Error on send contact")));
        QCOMPARE(client.terminate(), 0);
    }

    void burstDuringAnUploadLosesNothing()
    {
        const QString callsign = QStringLiteral("FAULTE");
        QTemporaryDir serverDir;
        const QString serverDb = serverDir.filePath(QStringLiteral("live.db"));
        LocalServerProcess server(FaultRig::liveServerArguments(serverDb, callsign + QStringLiteral(":pw")));
        QVERIFY(server.ready());

        ClientProcess client(LiveHost);
        QVERIFY2(FaultRig::startClient(client, callsign, server.hashOf(callsign)),
                 qPrintable(client.output().right(1500)));
        constexpr int Waiting = 300;
        FaultRig::storeContacts(client.databasePath(), callsign, Waiting);
        QTRY_VERIFY_WITH_TIMEOUT(!FaultRig::deliveredCalls(serverDb).isEmpty(), 10000);

        constexpr int Burst = 10000;
        QVERIFY(FaultRig::sendBurst(Burst, callsign, QStringLiteral("BURST")));
        // The client first: a contact leaves it only after the server has stored it,
        // so reading the two in this order never misses one that is on its way.
        const auto accounted = [&] {
            QSet<QString> calls = FaultRig::storedCalls(client.databasePath());
            calls += FaultRig::deliveredCalls(serverDb);
            return calls.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(accounted(), qsizetype(Waiting + Burst), 60000);
        QVERIFY(!client.output().contains(QStringLiteral("UDP Exception")));
        QCOMPARE(client.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFaultsLive)
#include "tst_faults_live.moc"
