#pragma once
// The activity log sink: every subsystem reports through StatusMsg; the main
// window renders the lines, and each line is also written to stdout at once.

#include <QObject>
#include <QString>
#include <QTime>

class ActivityLog : public QObject
{
    Q_OBJECT

public:
    explicit ActivityLog(QObject *parent = nullptr);

    // "[HH:MM:SS] message".
    static QString formatLine(const QTime &time, const QString &message);

    // Appends one line. Safe from any thread: a call from another thread is
    // queued to the log's thread, so lines of one thread keep their order.
    void StatusMsg(const QString &message);

    void setEchoToStdout(bool echo);

Q_SIGNALS:
    void lineAdded(const QString &line);

private:
    void appendLine(const QString &message);

    bool m_echoToStdout = true;
};
