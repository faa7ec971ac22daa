// Faults of the local store with the real client: data.db locked by another
// process for a long while, and a file system that takes no more bytes.
// Contacts wait and are stored once the store works again; none is lost.

#include "FaultRig.h"
#include "support/LocalServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using TestSupport::ClientProcess;

namespace {

bool setFileSizeLimit(qint64 pid, rlim_t bytes)
{
    // Only the soft limit: raising it again needs no privilege.
    const rlimit limit{bytes, RLIM_INFINITY};
    return ::prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

} // namespace

class TestFaultsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void databaseLockedForALongWhileLosesNothing()
    {
        const QString callsign = QStringLiteral("FAULTC");
        const QString account = callsign + QStringLiteral(":pw");
        QTemporaryDir serverDir;
        const QString serverDb = serverDir.filePath(QStringLiteral("live.db"));
        // The hash depends on the server's database; a first run on a free port makes it.
        const QString hash =
            LocalServerProcess({QStringLiteral("--database"), serverDb, QStringLiteral("--account"), account})
                .hashOf(callsign);
        QVERIFY(!hash.isEmpty());

        // No live server yet: the contacts wait in the client's store.
        ClientProcess client({QStringLiteral("CORVELA_LIVE_HOST=127.0.0.1")});
        QVERIFY2(FaultRig::startClient(client, callsign, hash), qPrintable(client.output().right(1500)));
        constexpr int BeforeLock = 10;
        QVERIFY(FaultRig::sendBurst(BeforeLock, callsign, QStringLiteral("BEFORE")));
        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()), BeforeLock, 10000);

        // Another process holds the write lock for 20 s while the upload
        // delivers (its deletes wait) and a new burst is drained.
        Database locker;
        locker.open(client.databasePath());
        locker.exec(QStringLiteral("BEGIN IMMEDIATE"));
        const QDeadlineTimer lockedUntil(20000);
        LocalServerProcess server(FaultRig::liveServerArguments(serverDb, account));
        QVERIFY(server.ready());
        constexpr int DuringLock = 30;
        QVERIFY(FaultRig::sendBurst(DuringLock, callsign, QStringLiteral("DURING")));
        QVERIFY2(client.waitForOutput(QStringLiteral("Could not store 30 contacts (database is locked); they "
                                                     "wait for the next attempt"),
                                      15000),
                 qPrintable(client.output().right(1500)));
        QVERIFY2(client.waitForOutput(QStringLiteral("acknowledged contacts wait to be removed from data.db: "
                                                     "database is locked"),
                                      15000),
                 qPrintable(client.output().right(1500)));
        QTest::qWait(int(qMax<qint64>(0, lockedUntil.remainingTime())));
        locker.exec(QStringLiteral("COMMIT"));
        locker.close();

        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::deliveredCalls(serverDb).size(),
                                  qsizetype(BeforeLock + DuringLock), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()), 0, 10000);
        Database received; // each contact once: none is sent again while its delete waits
        received.open(serverDb);
        QCOMPARE(received.query(QStringLiteral("SELECT [id] FROM [contacts]")).size(),
                 BeforeLock + DuringLock);
        QVERIFY(!client.output().contains(QStringLiteral("Error on send contact")));
        QCOMPARE(client.terminate(), 0);
    }

    // Exit while another program holds data.db beyond the busy time-out: what
    // cannot be stored waits in a spool file, which the next start stores first.
    void lockedAtExitKeepsTheContactsForTheNextStart()
    {
        ClientProcess client;
        QVERIFY2(FaultRig::startClient(client), qPrintable(client.output().right(1500)));
        const QString spool = client.directory() + QStringLiteral("/data.db.spool");
        Database locker;
        locker.open(client.databasePath());
        locker.exec(QStringLiteral("BEGIN IMMEDIATE"));
        constexpr int Contacts = 5;
        QVERIFY(FaultRig::sendBurst(Contacts, QStringLiteral("FAULTS"), QStringLiteral("SPOOL")));
        QCOMPARE(client.terminate(), 0);
        locker.exec(QStringLiteral("COMMIT"));
        locker.close();
        QVERIFY2(
            client.output().contains(QStringLiteral("] Could not store 5 contacts before closing (database "
                                                    "is locked); they are kept in data.db.spool for the "
                                                    "next start")),
            qPrintable(client.output().right(1500)));
        QVERIFY(QFile::exists(spool));
        QCOMPARE(FaultRig::storedCount(client.databasePath()), 0);

        client.start();
        QVERIFY2(client.waitForOutput(
                     QStringLiteral("] Stored 5 contacts kept in data.db.spool at the last exit")),
                 qPrintable(client.output().right(1500)));
        QCOMPARE(FaultRig::storedCount(client.databasePath()), Contacts);
        QVERIFY(!QFile::exists(spool));
        QCOMPARE(client.terminate(), 0);
        QCOMPARE(FaultRig::storedCount(client.databasePath()), Contacts);
    }

    void damagedSpoolIsKeptAside()
    {
        ClientProcess client;
        const QString spool = client.directory() + QStringLiteral("/data.db.spool");
        QFile file(spool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("CORVELA-SPOOL 1\n<call:3>CUT");
        file.close();
        QVERIFY2(FaultRig::startClient(client), qPrintable(client.output().right(1500)));
        QVERIFY(!QFile::exists(spool));
        const QStringList aside =
            QDir(client.directory()).entryList({QStringLiteral("data.db.spool.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(client.directory() + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("CORVELA-SPOOL 1\n<call:3>CUT"));
        QVERIFY(client.waitForOutput(QStringLiteral("] The spool file data.db.spool is damaged")));
        QCOMPARE(client.terminate(), 0);
    }

    void fullFileSystemKeepsContactsUntilThereIsRoom()
    {
        ClientProcess client;
        QVERIFY2(FaultRig::startClient(client), qPrintable(client.output().right(1500)));
        const qint64 pid = client.process().processId();
        QVERIFY(setFileSizeLimit(pid, 0));

        constexpr int Contacts = 20;
        QVERIFY(FaultRig::sendBurst(Contacts, QStringLiteral("FAULTD"), QStringLiteral("FULL")));
        const QString waiting = QStringLiteral("Could not store 20 contacts");
        QVERIFY2(client.waitForOutput(waiting), qPrintable(client.output().right(1500)));
        // Still running, and trying again without a new datagram.
        QTRY_VERIFY_WITH_TIMEOUT(client.output().count(waiting) >= 2, 10000);
        QCOMPARE(FaultRig::storedCount(client.databasePath()), 0);

        QVERIFY(setFileSizeLimit(pid, RLIM_INFINITY));
        QTRY_COMPARE_WITH_TIMEOUT(FaultRig::storedCount(client.databasePath()), Contacts, 10000);
        QCOMPARE(client.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFaultsStore)
#include "tst_faults_store.moc"
