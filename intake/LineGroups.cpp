#include "intake/LineGroups.h"

#include "base/ActivityLog.h"
#include "intake/RepeatedLines.h"

#include <QThread>

LineGroups::LineGroups(ActivityLog &log, RepeatedLines &drops)
    : m_log(log)
    , m_drops(drops)
    , m_onLogThread(QThread::currentThread() == log.thread())
{}

LineGroups::~LineGroups()
{
    send();
}

void LineGroups::add(const QString &line)
{
    append({line, std::nullopt});
}

void LineGroups::addDrop(const ContactDrop &drop)
{
    append({QString(), drop});
}

// On the log's own thread (a pass run while closing) a line is written at
// once, so it keeps its place before the lines the caller writes afterwards.
void LineGroups::append(Line line)
{
    if (m_onLogThread) {
        write(m_log, m_drops, line);
        return;
    }
    if (m_lines.isEmpty())
        m_firstLine.start();
    m_lines.append(std::move(line));
}

void LineGroups::write(ActivityLog &log, RepeatedLines &drops, const Line &line)
{
    if (line.drop)
        drops.add(dropReasonLine(line.drop->reason), dropLine(*line.drop), line.drop->call);
    else
        log.StatusMsg(line.text);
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
        [&log = m_log, &drops = m_drops, lines = std::move(m_lines)] {
            for (const Line &line : lines)
                write(log, drops, line);
        },
        Qt::QueuedConnection);
    m_lines = QList<Line>();
}
