#pragma once
// The rows of the contacts window: the received-not-stored contacts, then the
// stored ones newest first, fetched a page at a time through the store, with
// a callsign filter and why each waits; refreshed without losing selections.

#include "app/engine/WaitingReasons.h"
#include "store/ContactRecord.h"

#include <QAbstractTableModel>

class ClientEngine;

class WaitingContactsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { OwnCall, WorkedCall, DateTime, Frequency, Mode, Reason, ColumnCount };
    static constexpr qsizetype PageSize = 200;

    // Reads the engine's store connection and reasons; the engine outlives the model.
    explicit WaitingContactsModel(ClientEngine &engine, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    // Own or worked callsign containing `text`, any letter case; empty shows all.
    void setFilter(const QString &text);
    QString filter() const { return m_filter; }
    // Reads the loaded rows again (as many as were loaded) and the reasons:
    // rows that left are removed, new ones inserted, the rest stay, selected
    // or not. A store failure keeps the rows and returns false with `error`.
    bool refresh(QString *error = nullptr);

    // The stored contact's id of a row; 0 for a received, not yet stored one.
    qint64 idAt(int row) const;
    // The ids of the stored contacts among `rows`.
    QList<qint64> storedIds(const QList<int> &rows) const;

Q_SIGNALS:
    // A page could not be read; the paging stops until the next refresh.
    void pageFailed(const QString &error);

private:
    struct Row
    {
        StoredContact stored; // id 0: received, not yet stored
        QString reason;
    };
    QList<Row> receivedRows() const;
    QList<Row> storedPage(qint64 beforeId, qsizetype limit) const;
    bool matchesFilter(const ContactRecord &contact) const;
    // Turns m_rows into `rows` by removals and insertions of runs, so the
    // rows that stay keep their persistent indexes.
    void merge(const QList<Row> &rows);

    ClientEngine &m_engine;
    QString m_filter;
    QList<Row> m_rows;
    qsizetype m_storedLoaded = 0; // stored rows among m_rows
    bool m_atEnd = false;
};
