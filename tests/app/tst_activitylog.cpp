// The activity log line format and its delivery from worker threads.

#include "base/ActivityLog.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

class TestActivityLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineFormat_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        // Each line is the time as [HH:mm:ss], one blank, then the message unchanged. So an empty
        // message leaves the trailing blank, and a leading blank in the message makes two blanks.
        QTest::newRow("morning") << QTime(9, 5, 3) << QStringLiteral("Hello")
                                 << QStringLiteral("[09:05:03] Hello");
        QTest::newRow("evening") << QTime(23, 59, 59) << QStringLiteral("x")
                                 << QStringLiteral("[23:59:59] x");
        QTest::newRow("empty message") << QTime(0, 0, 0) << QString() << QStringLiteral("[00:00:00] ");
        QTest::newRow("leading blank kept")
            << QTime(12, 0, 1) << QStringLiteral(" - QSO: [") << QStringLiteral("[12:00:01]  - QSO: [");
    }

    void lineFormat()
    {
        QFETCH(QTime, time);
        QFETCH(QString, message);
        QFETCH(QString, line);
        QCOMPARE(ActivityLog::formatLine(time, message), line);
    }

    void linesFromAWorkerKeepTheirOrder()
    {
        ActivityLog log;
        // Keeps the 100 lines out of the test's own output.
        log.setEchoToStdout(false);
        QSignalSpy spy(&log, &ActivityLog::lineAdded);
        // Every line is logged from the worker thread, not from the thread that owns the spy.
        QThread *worker = QThread::create([&log] {
            for (int i = 0; i < 100; ++i)
                log.StatusMsg(QString::number(i));
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        // The worker has finished, yet the count is still awaited. QTRY_COMPARE keeps the event
        // loop running until all 100 lineAdded signals have reached the spy.
        QTRY_COMPARE(spy.size(), 100);
        // Signal k must end in "] k", so the lines arrived in the order the worker logged them.
        for (int i = 0; i < 100; ++i)
            QVERIFY(spy.at(i).at(0).toString().endsWith(QStringLiteral("] ") + QString::number(i)));
        delete worker;
    }
};

QTEST_GUILESS_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
