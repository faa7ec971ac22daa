#pragma once
// Repeats of one failure line (a connect or a login that keeps failing): the
// first is written, a repeat only when the text changes, after the failure
// cleared, or every 10 minutes with how many attempts failed meanwhile.

#include <QHash>
#include <QString>
#include <optional>

class FailureLines
{
public:
    static constexpr qint64 RepeatAfterMs = 10 * 60 * 1000;

    // The line to write for this failure of `key`, or none when it repeats.
    std::optional<QString> failed(const QString &key, const QString &line, qint64 nowMs);
    // `key` succeeded: its next failure is written at once.
    void cleared(const QString &key) { m_last.remove(key); }

private:
    struct Written
    {
        QString line;
        qint64 atMs;
        int unwritten;
    };
    QHash<QString, Written> m_last;
};
