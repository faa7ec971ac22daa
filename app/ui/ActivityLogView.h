#pragma once
// The activity log's view: a read-only text view that takes the lines of one
// event-loop turn (or a few milliseconds) with one append and one scroll.

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

class ActivityLogView : public QPlainTextEdit
{
    Q_OBJECT

public:
    // How long the first waiting line waits for more to join it.
    static constexpr int BatchDelayMs = 5;

    explicit ActivityLogView(QWidget *parent = nullptr);

    // Queues one line; it appears with the others of its batch.
    void addLine(const QString &line);
    // Appends the waiting lines now, in order, and shows the newest.
    void flush();

private:
    QStringList m_waiting;
    QTimer m_batchTimer;
};
