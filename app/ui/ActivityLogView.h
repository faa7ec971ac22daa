#pragma once
// The activity log's view: a read-only text view that takes the lines of one
// event-loop turn (or a few milliseconds) with one append and one scroll, with
// a context menu to copy, select all and save the lines.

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
    // Writes the lines as shown to a UTF-8 text file, one per line.
    bool saveTo(const QString &path, QString *error);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void saveAs();

    QStringList m_waiting;
    QTimer m_batchTimer;
};
