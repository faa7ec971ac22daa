#pragma once
// The activity-log lines of a drain pass on their way to the log's thread: in
// groups of a few milliseconds, each line still written on its own, in order.

#include "intake/ContactReport.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <optional>

class ActivityLog;
class RepeatedLines;

class LineGroups
{
public:
    // How long the first line of a group waits for more.
    static constexpr int GroupMs = 2;

    // The line of a dropped contact goes through `drops`, which collapses
    // repeats of one reason; both live on the log's thread.
    LineGroups(ActivityLog &log, RepeatedLines &drops);
    // Sends what waits.
    ~LineGroups();
    LineGroups(const LineGroups &) = delete;
    LineGroups &operator=(const LineGroups &) = delete;

    void add(const QString &line);
    void addDrop(const ContactDrop &drop);
    // Sends the group once its first line has waited GroupMs.
    void sendIfDue();
    void send();

private:
    struct Line
    {
        QString text;
        std::optional<ContactDrop> drop; // with a value, `text` is empty
    };
    void append(Line line);
    static void write(ActivityLog &log, RepeatedLines &drops, const Line &line);

    ActivityLog &m_log;
    RepeatedLines &m_drops;
    bool m_onLogThread;
    QList<Line> m_lines;
    QElapsedTimer m_firstLine;
};
