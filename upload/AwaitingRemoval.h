#pragma once
// The contacts the live server acknowledged whose delete from data.db failed
// (another program holds its write lock, the disk is full): delivered, so never
// offered again while the client runs, and removed by a later cycle.

#include "store/ContactRecord.h"
#include "store/Database.h"

#include <QHash>
#include <QList>

class AwaitingRemoval
{
public:
    void add(const StoredContact &stored) { m_contacts.insert(stored.id, stored.contact); }
    // The row is one of them: same id, same contact.
    bool contains(const StoredContact &stored) const;
    qsizetype count() const { return m_contacts.size(); }
    QList<qint64> ids() const { return m_contacts.keys(); }

    // Deletes them one by one until a delete fails; those deleted, or gone
    // already, leave the set. False with the database's reason in `error`.
    bool removeFrom(Database &db, QString *error);

private:
    QHash<qint64, ContactRecord> m_contacts;
};
