/*
 * Lines collect in a list, and a single-shot timer started by the first of them moves the whole
 * batch into the view with one append; flush can also be called directly, and saving calls it
 * first so the file holds every queued line.
 */
#include "app/ui/ActivityLogView.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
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
    // Only the first line of a batch starts the timer and later ones do not restart it, so a
    // steady stream still shows within BatchDelayMs of its first line.
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

// Appending costs about the same for one line as for a hundred: the view
// lays out and scrolls once per append.
void ActivityLogView::flush()
{
    // Stopping the timer lets a direct call stand in for the pending timeout.
    m_batchTimer.stop();
    if (m_waiting.isEmpty())
        return;
    appendPlainText(m_waiting.join(QLatin1Char('\n')));
    m_waiting.clear();
    // Scrolls to the end after each batch, wherever the reader had scrolled.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool ActivityLogView::saveTo(const QString &path, QString *error)
{
    flush();
    QSaveFile file(path);
    QString text = toPlainText();
    // A trailing newline ends the last line as well; an empty log writes an empty file.
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void ActivityLogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("logMenu"));
    QAction *copyAction = menu.addAction(QStringLiteral("&Copy"), this, &QPlainTextEdit::copy);
    // Copy is enabled only while text is selected.
    copyAction->setEnabled(textCursor().hasSelection());
    menu.addAction(QStringLiteral("Select &all"), this, &QPlainTextEdit::selectAll);
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Save log as…"), this, &ActivityLogView::saveAs);
    menu.exec(event->globalPos());
}

void ActivityLogView::saveAs()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save log as"), QStringLiteral("corvela-log.txt"),
                                     QStringLiteral("Text files (*.txt);;All files (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, QStringLiteral("Save log as"),
                             QStringLiteral("The log could not be saved: ") + error);
}
