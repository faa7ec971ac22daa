// What a start finds left behind never stops it, and what it writes stays
// the user's own: an empty data.db from a start on a full disk, the login
// hashes kept from other users, a lock folder that another user made first.

#include "platform/TerminationSignals.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::ClientProcess;

namespace {

int modeOf(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

int schemaVersion(const QString &path)
{
    Database db;
    db.open(path);
    return db.query(QStringLiteral("SELECT number FROM version")).first().value("number").toInt();
}

} // namespace

class TestStartUpGuards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty file holds nothing: it is set up like a missing one, with the
    // same lines, and the next start finds a file at version 5.
    void emptyDatabaseFileIsSetUpLikeANewOne()
    {
        ClientProcess client;
        QFile empty(client.databasePath());
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        client.start();
        QVERIFY2(client.waitForOutput(QStringLiteral("Database successfully upgraded to version 5")),
                 qPrintable(client.output() + client.errorOutput()));
        QVERIFY(client.output().contains(QStringLiteral("] Tables successfully created")));
        QCOMPARE(client.terminate(), 0);
        QCOMPARE(schemaVersion(client.databasePath()), 5);

        client.start();
        const QString established = QStringLiteral("] Local database connection established");
        QVERIFY2(TestSupport::waitUntil([&client, &established] {
                     return client.output().count(established) == 2 ||
                            client.process().state() != QProcess::Running;
                 }),
                 qPrintable(client.output() + client.errorOutput()));
        QCOMPARE(client.terminate(), 0);
        QCOMPARE(client.output().count(QStringLiteral("] Tables successfully created")), 1);
        QVERIFY(!client.output().contains(QStringLiteral("Exception")));
    }

    // data.db holds the hashes that log in to the live server: a new file and
    // its -wal and -shm are the owner's alone, whatever the umask; a file an
    // older client left readable is made so with one line.
    void databaseFilesAreReadableByTheirOwnerOnly_data()
    {
        QTest::addColumn<int>("existingMode");
        QTest::addColumn<QString>("line");
        QTest::newRow("new file") << 0 << QString();
        QTest::newRow("older file readable by all")
            << 0644
            << QStringLiteral("] data.db was readable by other users; it is now readable by its owner only");
    }
    void databaseFilesAreReadableByTheirOwnerOnly()
    {
        QFETCH(int, existingMode);
        QFETCH(QString, line);
        ClientProcess client;
        QVERIFY(::chmod(QFile::encodeName(client.directory()).constData(), 0755) == 0);
        const mode_t umaskBefore = ::umask(022);
        if (existingMode != 0) {
            client.start();
            QVERIFY(client.waitForOutput(QStringLiteral("Database successfully upgraded to version 5")));
            QCOMPARE(client.terminate(), 0);
            QVERIFY(::chmod(QFile::encodeName(client.databasePath()).constData(), mode_t(existingMode)) == 0);
        }
        client.start();
        ::umask(umaskBefore);
        const auto companionsExist = [&client] {
            return QFile::exists(client.databasePath() + QStringLiteral("-wal")) &&
                   QFile::exists(client.databasePath() + QStringLiteral("-shm"));
        };
        QVERIFY2(TestSupport::waitUntil(companionsExist), qPrintable(client.output() + client.errorOutput()));
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const int mode = modeOf(client.databasePath() + QLatin1String(suffix));
            QVERIFY2(mode == 0600,
                     qPrintable(
                         QStringLiteral("data.db%1 has mode %2").arg(QLatin1String(suffix)).arg(mode, 0, 8)));
        }
        QVERIFY(
            client.waitForOutput(line.isEmpty() ? QStringLiteral("Database successfully upgraded") : line));
        QCOMPARE(client.output().count(QStringLiteral("readable by other users")), line.isEmpty() ? 0 : 1);
        // The executable's folder is not the client's to change.
        QCOMPARE(modeOf(client.directory()), 0755);
        QCOMPARE(client.terminate(), 0);
    }

    // Without XDG_RUNTIME_DIR, a folder `corvela-<uid>` in the temp dir that
    // is not this user's private one (another user's, open to others, or a
    // link) does not stop the start: the lock goes to the user's cache
    // folder, and a second start there is still refused.
    void foreignLockFolderInTheTempDirDoesNotStopTheStart_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("another user's folder") << QStringLiteral("foreign");
        QTest::newRow("a folder open to others") << QStringLiteral("open");
        QTest::newRow("a link") << QStringLiteral("link");
    }
    void foreignLockFolderInTheTempDirDoesNotStopTheStart()
    {
        QFETCH(QString, planted);
        QTemporaryDir temp;
        QTemporaryDir home;
        const QString folder = temp.filePath(QStringLiteral("corvela-%1").arg(::getuid()));
        if (planted == QLatin1String("link")) {
            QVERIFY(QFile::link(home.path(), folder));
        } else {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(),
                            planted == QLatin1String("open") ? 0777 : 0700) == 0);
            if (planted == QLatin1String("foreign") &&
                (::getuid() != 0 || ::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0))
                QSKIP("changing a folder's owner needs root");
        }
        const QStringList environment = {QStringLiteral("TMPDIR=") + temp.path(),
                                         QStringLiteral("HOME=") + home.path()};
        auto withoutRuntimeDir = [](ClientProcess &client) {
            QProcessEnvironment env = client.process().processEnvironment();
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.remove(QStringLiteral("XDG_CACHE_HOME"));
            client.process().setProcessEnvironment(env);
        };

        ClientProcess first(environment);
        withoutRuntimeDir(first);
        first.start();
        QVERIFY2(first.waitForOutput(QStringLiteral("Local database connection established")),
                 qPrintable(first.output() + first.errorOutput()));
        const QString cacheFolder = home.filePath(QStringLiteral(".cache/corvela"));
        QVERIFY(QFileInfo(cacheFolder).isDir());
        QCOMPARE(modeOf(cacheFolder), 0700);

        ClientProcess second(environment);
        withoutRuntimeDir(second);
        second.start();
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(second.errorOutput().contains(QStringLiteral("Corvela Client is already running.")),
                 qPrintable(second.errorOutput()));
        QCOMPARE(first.terminate(), 0);
    }

    // Without the socket pair no SIGTERM could end the client cleanly: the
    // failure is returned, with its reason, for the start-up error path.
    void terminationHandlerThatCannotBeInstalledSaysWhy()
    {
        struct rlimit before = {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
        struct rlimit low = before;
        low.rlim_cur = 64;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        QList<int> taken;
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
            taken.append(fd);
        QObject context;
        QString error;
        const bool installed = Platform::installTerminationHandler(
            &context, [] {}, &error);
        for (const int fd : std::as_const(taken))
            ::close(fd);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &before) == 0);
        QVERIFY(!installed);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot listen for SIGTERM and SIGINT: ")),
                 qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestStartUpGuards)
#include "tst_startupguards.moc"
