#pragma once
// The "Waiting contacts" window: the stored contacts with why each waits, a
// callsign filter, and the actions on the selected rows (offer again now,
// export to ADIF, delete). It follows the engine's counts and reasons.

#include <QDialog>
#include <QTimer>

class ClientEngine;
class QLabel;
class QLineEdit;
class QTableView;
class WaitingContactsModel;

class WaitingContactsWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RefreshDelayMs = 100;

    explicit WaitingContactsWindow(ClientEngine &engine, QWidget *parent = nullptr);

    // The ADIF file of the selected contacts, or of all when none is selected;
    // what the export button does once a file is chosen. False with the
    // reason in `error`.
    bool exportAdif(const QString &path, QString *error);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void offerAgainClicked();
    void exportClicked();
    void deleteClicked();
    void refreshSoon();
    void refresh();
    void showCount();
    QList<qint64> selectedIds() const;

    ClientEngine &m_engine;
    WaitingContactsModel *m_model;
    QLineEdit *m_filter;
    QTableView *m_table;
    QLabel *m_count;
    QTimer m_refreshTimer;
};
