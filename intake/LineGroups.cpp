#include "intake/LineGroups.h"

#include "base/ActivityLog.h"

#include <QThread>

LineGroups::LineGroups(ActivityLog &log)
    : m_log(log)
    , m_onLogThread(QThread::currentThread() == log.thread())
{}

LineGroups::~LineGroups()
{
    send();
}

// On the log's own thread (a pass run while closing) a line is written at
// once, so it keeps its place before the lines the caller writes afterwards.
void LineGroups::add(const QString &line)
{
    if (m_onLogThread) {
        m_log.StatusMsg(line);
        return;
    }
    if (m_lines.isEmpty())
        m_firstLine.start();
    m_lines.append(line);
}

void LineGroups::sendIfDue()
{
    if (!m_lines.isEmpty() && m_firstLine.elapsed() >= GroupMs)
        send();
}

// One queued call per group: posting each line costs the pass and the main
// thread more than writing it.
void LineGroups::send()
{
    if (m_lines.isEmpty())
        return;
    QMetaObject::invokeMethod(
        &m_log,
        [&log = m_log, lines = std::move(m_lines)] {
            for (const QString &line : lines)
                log.StatusMsg(line);
        },
        Qt::QueuedConnection);
    m_lines = QStringList();
}
