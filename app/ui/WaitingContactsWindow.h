#pragma once
// The "Waiting contacts" window: the stored contacts with why each waits, a
// callsign filter, and the actions on the selected rows (offer again now,
// export to ADIF, delete). It follows the engine's counts and reasons.

#include "base/FailureLines.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class ClientEngine;
class QLabel;
class QLineEdit;
class QTableView;
class QThread;
class WaitingContactsModel;

class WaitingContactsWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RefreshDelayMs = 100;

    static constexpr int FilterDelayMs = 250;

    explicit WaitingContactsWindow(ClientEngine &engine, QWidget *parent = nullptr);
    // Awaits a running export.
    ~WaitingContactsWindow() override;

    // Writes the ADIF file of the selected contacts, or of all when none is
    // selected, on a thread of its own with its own connection; what the
    // export button does once a file is chosen. False when an export runs
    // already or the selection holds no stored contact; exportFinished() follows
    // every export that started.
    bool exportAdif(const QString &path);

Q_SIGNALS:
    void exportFinished(bool written, const QString &error);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void offerAgainClicked();
    void exportClicked();
    void exportEnded(const QString &path, bool written, const QString &error);
    void deleteClicked();
    void refreshSoon();
    void refresh();
    void showCount();
    // One activity line for a store that cannot be read, collapsed while it repeats.
    void readFailed(const QString &error);
    QList<qint64> selectedIds() const;

    ClientEngine &m_engine;
    WaitingContactsModel *m_model;
    QLineEdit *m_filter;
    QTableView *m_table;
    QLabel *m_count;
    QTimer m_refreshTimer;
    QTimer m_filterTimer;
    QThread *m_export = nullptr;
    FailureLines m_failureLines;
    QElapsedTimer m_clock;
};
