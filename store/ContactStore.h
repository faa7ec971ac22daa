#pragma once
// The statements on table [logs]: storing a decoded contact, the contacts one
// upload cycle offers for a callsign, the delete of an acknowledged one, how
// many contacts wait, and the pages, exports and deletes of the contacts window.

#include "store/ContactRecord.h"
#include "store/Database.h"

namespace ContactStore {

// How many contacts of one callsign a cycle offers at most.
constexpr int OfferLimit = 500;

// The index that serves newestOf. Not part of the schema's version: created
// at every start when missing, and a file with it still opens in older builds.
void createIndexes(Database &db);

QString insertStatement();

// The insert of many contacts on one connection: prepared once, each contact
// bound by position and stored by its own auto-commit statement.
class Inserter
{
public:
    explicit Inserter(Database &db);
    // Throws DatabaseError.
    void insert(const ContactRecord &record);

private:
    Database::TextStatement m_statement;
};

// The newest `limit` (500 unless told) contacts whose own callsign, without
// blanks around it, equals `callsign` exactly; newest first.
QList<StoredContact> newestOf(Database &db, const QString &callsign, qsizetype limit = OfferLimit);

void remove(Database &db, qint64 id);
// Deletes the row of `stored.id` only while it still holds that contact: a
// row removed meanwhile may have left its id to a newer contact.
void removeUnchanged(Database &db, const StoredContact &stored);

// How many contacts are stored, that is, wait to be delivered.
qint64 waitingCount(Database &db);

struct Waiting
{
    QString callsign; // own callsign without blanks around it
    qint64 contacts;
};
// The stored contacts per own callsign, by callsign.
QList<Waiting> waitingByCallsign(Database &db);

// One page of the stored contacts, newest first: at most `limit` of those
// with an id below `beforeId` (all when it is 0 or less) whose own or worked
// callsign contains `callsign` in any letter case (all when it is empty).
// The contest is read too. Walks the primary key from `beforeId` down, so a
// page costs the same at any depth of the table.
QList<StoredContact> page(Database &db, const QString &callsign, qint64 beforeId, qsizetype limit);
// The ids alone of the same page.
QList<qint64> pageIds(Database &db, const QString &callsign, qint64 beforeId, qsizetype limit);
// The contacts of these ids that are still stored, newest first.
QList<StoredContact> byIds(Database &db, const QList<qint64> &ids);
// Deletes the contacts of these ids that are still stored.
void removeIds(Database &db, const QList<qint64> &ids);

} // namespace ContactStore
