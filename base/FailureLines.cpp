/*
 * Decides per key whether a failure line is written, remembering the last written line, when it
 * was written and how many repeats were held back since.
 */
#include "base/FailureLines.h"

std::optional<QString> FailureLines::failed(const QString &key, const QString &line, qint64 nowMs)
{
    const auto last = m_last.find(key);
    if (last == m_last.end() || last->line != line) {
        m_last.insert(key, {line, nowMs, 0});
        return line;
    }
    const qint64 sinceMs = nowMs - last->atMs;
    if (sinceMs < RepeatAfterMs) {
        ++last->unwritten;
        return std::nullopt;
    }
    const int unwritten = last->unwritten;
    *last = {line, nowMs, 0};
    if (unwritten == 0)
        return line;
    // E.g. written at 0 min, repeated at 5 min (held, unwritten 1), repeated at 12 min: " (1 more
    // failed attempts in the last 12 min)" is appended, because atMs moves only when a line is
    // written.
    return line + QStringLiteral(" (%1 more failed attempts in the last %2 min)")
                      .arg(unwritten)
                      .arg(sinceMs / 60000);
}
