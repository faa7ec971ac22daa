#include "app/ui/ActivityLogView.h"

#include <QScrollBar>

ActivityLogView::ActivityLogView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(BatchDelayMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &ActivityLogView::flush);
}

void ActivityLogView::addLine(const QString &line)
{
    m_waiting.append(line);
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

// Appending costs about the same for one line as for a hundred: the view
// lays out and scrolls once per append.
void ActivityLogView::flush()
{
    m_batchTimer.stop();
    if (m_waiting.isEmpty())
        return;
    appendPlainText(m_waiting.join(QLatin1Char('\n')));
    m_waiting.clear();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
