#pragma once
// The activity-log lines of a drain pass on their way to the log's thread: in
// groups of a few milliseconds, each line still written on its own, in order.

#include <QElapsedTimer>
#include <QStringList>

class ActivityLog;

class LineGroups
{
public:
    // How long the first line of a group waits for more.
    static constexpr int GroupMs = 2;

    explicit LineGroups(ActivityLog &log);
    // Sends what waits.
    ~LineGroups();
    LineGroups(const LineGroups &) = delete;
    LineGroups &operator=(const LineGroups &) = delete;

    void add(const QString &line);
    // Sends the group once its first line has waited GroupMs.
    void sendIfDue();
    void send();

private:
    ActivityLog &m_log;
    bool m_onLogThread;
    QStringList m_lines;
    QElapsedTimer m_firstLine;
};
