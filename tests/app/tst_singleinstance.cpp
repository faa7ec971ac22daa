// The per-session instance lock and the hand-over to the running client.

#include "base/InstanceHandOver.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {
const QString Name = QStringLiteral("{E463F221-DF25-4A66-ABAC-79A852C869D5}");

// Without XDG_RUNTIME_DIR the lock lives in the temp dir given here, or in
// the cache folder given here when the temp dir's one is not the user's own.
struct TempDirWithoutRuntimeDir
{
    QTemporaryDir temp;
    QTemporaryDir cache;
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray tmpdir = qgetenv("TMPDIR");
    QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    TempDirWithoutRuntimeDir()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", temp.path().toUtf8());
        qputenv("XDG_CACHE_HOME", cache.filePath(QStringLiteral("home-cache")).toUtf8());
    }
    ~TempDirWithoutRuntimeDir()
    {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", tmpdir);
        qputenv("XDG_CACHE_HOME", cacheHome);
    }
    QString userFolder() const { return temp.filePath(QStringLiteral("corvela-%1").arg(::getuid())); }
    QString cacheFolder() const { return cache.filePath(QStringLiteral("home-cache/corvela")); }
};
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondHolderIsRefusedUntilTheFirstEnds()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const QString name = QStringLiteral("{E463F221-DF25-4A66-ABAC-79A852C869D5}");
        {
            auto first = std::make_unique<Platform::SingleInstanceLock>(name);
            QVERIFY(first->acquired());
            Platform::SingleInstanceLock second(name);
            QVERIFY(second.error().isEmpty());
            QVERIFY(!second.acquired());
            first.reset();
            Platform::SingleInstanceLock third(name);
            QVERIFY(third.acquired());
        }
        QTemporaryDir otherRuntime;
        Platform::SingleInstanceLock mine(name);
        qputenv("XDG_RUNTIME_DIR", otherRuntime.path().toUtf8());
        Platform::SingleInstanceLock otherSession(name);
        QVERIFY(mine.acquired());
        QVERIFY(otherSession.acquired());
    }

    // The temp dir is shared by every user of the machine: a lock file there
    // that another user created (a directory stands in for it, as the tests
    // may run as root) must not keep this user from starting.
    void withoutRuntimeDirEachUserHasItsOwnLock()
    {
        TempDirWithoutRuntimeDir env;
        QVERIFY(QDir(env.temp.path()).mkdir(Name + QStringLiteral(".lock")));
        auto first = std::make_unique<Platform::SingleInstanceLock>(Name);
        QVERIFY2(first->acquired(), qPrintable(first->error()));
        QVERIFY(QFileInfo::exists(env.userFolder() + QLatin1Char('/') + Name + QStringLiteral(".lock")));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(env.userFolder()).permissions() & others, QFile::Permissions());
        Platform::SingleInstanceLock second(Name);
        QVERIFY(second.error().isEmpty());
        QVERIFY(!second.acquired());
    }

    // Another user who makes the temp dir's folder first (or a link in its
    // place) does not keep this user from starting: the lock moves to the
    // user's own cache folder, made private, and still keeps a second start out.
    void userFolderOfSomeoneElseFallsBackToTheCache()
    {
        TempDirWithoutRuntimeDir env;
        QVERIFY(QDir().mkdir(env.userFolder()));
        if (::getuid() != 0 || ::chown(QFile::encodeName(env.userFolder()).constData(), 65534, 65534) != 0)
            QSKIP("changing a folder's owner needs root");
        auto first = std::make_unique<Platform::SingleInstanceLock>(Name);
        QVERIFY2(first->acquired(), qPrintable(first->error()));
        QCOMPARE(first->handOverAddress(),
                 env.cacheFolder() + QLatin1Char('/') + Name + QStringLiteral(".sock"));
        QCOMPARE(QFileInfo(env.cacheFolder()).permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Platform::SingleInstanceLock second(Name);
        QVERIFY(second.error().isEmpty());
        QVERIFY(!second.acquired());
    }

    void noPrivateFolderAnywhereIsAnError()
    {
        TempDirWithoutRuntimeDir env;
        QVERIFY(QFile::link(env.temp.path(), env.userFolder()));
        QFile blocker(env.cache.filePath(QStringLiteral("home-cache")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Platform::SingleInstanceLock lock(Name);
        QVERIFY(!lock.acquired());
        QVERIFY2(lock.error().contains(env.userFolder()) && lock.error().contains(blocker.fileName()),
                 qPrintable(lock.error()));
    }

    // A later start reaches the running client beside its lock; a socket file
    // left behind by a crashed client neither answers nor blocks the next one.
    void laterStartAsksTheRunningClientToShow()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        Platform::SingleInstanceLock lock(QStringLiteral("n"));
        QVERIFY(lock.acquired());
        const QString address = lock.handOverAddress();
        QCOMPARE(address, runtime.filePath(QStringLiteral("n.sock")));
        QVERIFY(!InstanceHandOver::askToShow(address, 500));
        QFile stale(address);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        InstanceHandOver running(address);
        QVERIFY(running.listen());
        QSignalSpy shown(&running, &InstanceHandOver::showRequested);
        QThread later;
        bool answered = false;
        QObject::connect(&later, &QThread::started, [&] {
            answered = InstanceHandOver::askToShow(address);
            later.quit();
        });
        later.start();
        QVERIFY(shown.wait(5000));
        QVERIFY(later.wait(5000));
        QVERIFY(answered);
        QCOMPARE(shown.size(), 1);
    }

    void unusableRuntimeDirectoryIsAnError()
    {
        qputenv("XDG_RUNTIME_DIR", "/nonexistent/runtime/dir");
        Platform::SingleInstanceLock lock(QStringLiteral("x"));
        QVERIFY(!lock.acquired());
        QVERIFY(!lock.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
