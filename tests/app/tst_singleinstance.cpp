// The per-session instance lock.

#include "app/platform/Platform.h"

#include <QTemporaryDir>
#include <QTest>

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
