/*
 * Collapses repeated activity-log lines by reason. The first line of a reason is written at once
 * and opens a window of windowMs; later lines of that reason within the window are only counted,
 * and up to NamedDetails of their details are kept. One single-shot timer fires at the earliest
 * window end. There a window with repeats writes one count line and starts over, while a quiet
 * window closes. flush writes any pending counts and closes every window.
 */
#include "intake/RepeatedLines.h"

#include "base/ActivityLog.h"

#include <algorithm>

RepeatedLines::RepeatedLines(ActivityLog &log, int windowMs, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_windowMs(windowMs)
{
    // A monotonic clock gives the window ends in milliseconds since construction.
    m_clock.start();
    m_nextEnd.setSingleShot(true);
    connect(&m_nextEnd, &QTimer::timeout, this, &RepeatedLines::windowsEnded);
}

void RepeatedLines::add(const QString &reason, const QString &line, const QString &detail)
{
    const auto window =
        std::find_if(m_windows.begin(), m_windows.end(), [&](const Window &w) { return w.reason == reason; });
    // For a new reason, its line is written now.
    if (window == m_windows.end()) {
        m_log.StatusMsg(line);
        m_windows.append({reason, m_clock.elapsed() + m_windowMs, 0, {}});
        // Every window has the same length, so one opened now ends no earlier than any open
        // window, and a running timer already points at an earlier end.
        if (!m_nextEnd.isActive())
            scheduleNextEnd();
        return;
    }
    ++window->repeats;
    // Repeats beyond NamedDetails are still counted but appear only in the number.
    if (!detail.isEmpty() && window->details.size() < NamedDetails)
        window->details.append(detail);
}

void RepeatedLines::flush()
{
    for (const Window &window : std::as_const(m_windows)) {
        // Quiet windows write nothing.
        if (window.repeats > 0)
            writeCount(window);
    }
    m_windows.clear();
    m_nextEnd.stop();
}

void RepeatedLines::writeCount(const Window &window)
{
    QString named;
    if (!window.details.isEmpty()) {
        named = QStringLiteral(": ") + window.details.join(QStringLiteral(", "));
        // Example: 5 repeats with details X1 and X2 give ": X1, X2 and 3 more".
        const int unnamed = window.repeats - int(window.details.size());
        if (unnamed > 0)
            named += QStringLiteral(" and %1 more").arg(unnamed);
    }
    m_log.StatusMsg(QStringLiteral("%1 (%2 more in the last minute%3)")
                        .arg(window.reason, QString::number(window.repeats), named));
}

// A window with repeats writes their count and goes on for another minute, so
// a fault that lasts writes one line a minute; a quiet window closes.
void RepeatedLines::windowsEnded()
{
    const qint64 nowMs = m_clock.elapsed();
    for (auto window = m_windows.begin(); window != m_windows.end();) {
        // Windows that have not yet ended are kept.
        if (window->endMs > nowMs) {
            ++window;
            continue;
        }
        if (window->repeats == 0) {
            window = m_windows.erase(window);
            continue;
        }
        // The window restarts with its repeat count and details cleared.
        writeCount(*window);
        *window = {window->reason, nowMs + m_windowMs, 0, {}};
        ++window;
    }
    scheduleNextEnd();
}

void RepeatedLines::scheduleNextEnd()
{
    if (m_windows.isEmpty())
        return;
    const auto next = std::min_element(m_windows.cbegin(), m_windows.cend(),
                                       [](const Window &a, const Window &b) { return a.endMs < b.endMs; });
    // An end already past gives 0, so the timer fires on the next pass of the event loop.
    m_nextEnd.start(int(std::max<qint64>(0, next->endMs - m_clock.elapsed())));
}
