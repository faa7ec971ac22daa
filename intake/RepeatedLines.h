#pragma once
// Activity-log lines that keep giving one reason (contacts dropped for the same
// fault, datagrams too long to receive): the first is written at once, the
// repeats of the following minute are counted and written as one line when it ends.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class ActivityLog;

class RepeatedLines : public QObject
{
    Q_OBJECT

public:
    static constexpr int WindowMs = 60 * 1000;
    // Details (callsigns) named in a count line; the others are only counted.
    static constexpr int NamedDetails = 10;

    // Lives on the log's thread and is used from it only.
    explicit RepeatedLines(ActivityLog &log, int windowMs = WindowMs, QObject *parent = nullptr);

    // Writes `line` unless a line of `reason` was written less than the window
    // ago; then only counts it, naming `detail` (if any) in the count line
    // "<reason> (3 more in the last minute: K1ABC, N0XYZ, DL1AA)".
    void add(const QString &reason, const QString &line, const QString &detail = {});
    // Writes the counts that wait (at exit); the next line of any reason is
    // written at once.
    void flush();

private:
    struct Window
    {
        QString reason;
        qint64 endMs;
        int repeats;
        QStringList details;
    };
    void writeCount(const Window &window);
    void windowsEnded();
    void scheduleNextEnd();

    ActivityLog &m_log;
    const int m_windowMs;
    QElapsedTimer m_clock;
    QList<Window> m_windows; // in the order their first lines were written
    QTimer m_nextEnd;
};
