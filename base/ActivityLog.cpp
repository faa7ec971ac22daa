/*
 * Timestamps each status line, optionally echoes it to stdout, and emits it as lineAdded; a call
 * from another thread is posted to the log object's thread, so lines are built and emitted there.
 */
#include "base/ActivityLog.h"

#include <QMetaObject>
#include <QThread>

#include <cstdio>

ActivityLog::ActivityLog(QObject *parent)
    : QObject(parent)
{}

QString ActivityLog::formatLine(const QTime &time, const QString &message)
{
    return QLatin1Char('[') + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + message;
}

void ActivityLog::StatusMsg(const QString &message)
{
    // On the log's own thread the line is emitted before StatusMsg returns.
    if (QThread::currentThread() == thread()) {
        appendLine(message);
        return;
    }
    // With `this` as the context object the lambda runs in the log's thread; the message is
    // captured by value so it outlives the caller.
    QMetaObject::invokeMethod(
        this, [this, message] { appendLine(message); }, Qt::QueuedConnection);
}

void ActivityLog::setEchoToStdout(bool echo)
{
    m_echoToStdout = echo;
}

void ActivityLog::appendLine(const QString &message)
{
    const QString line = formatLine(QTime::currentTime(), message);
    if (m_echoToStdout) {
        const QByteArray bytes = line.toUtf8() + '\n';
        const bool written =
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
        // A stdout that fails (its reader has gone) stays failed: the echo
        // stops and the log goes on.
        if (std::fflush(stdout) != 0 || !written)
            m_echoToStdout = false;
    }
    Q_EMIT lineAdded(line);
}
