// The per-session instance lock and the hand-over to the running client.

#include "app/base/InstanceHandOver.h"
#include "app/platform/Platform.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
