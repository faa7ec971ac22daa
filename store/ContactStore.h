#pragma once
// The statements on table [logs]: storing a decoded contact, the contacts one
// upload cycle offers for a callsign, and the delete of an acknowledged one.

#include "store/ContactRecord.h"
#include "store/Database.h"

namespace ContactStore {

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

// The newest 500 contacts whose own callsign, without blanks around it, equals
// `callsign` exactly; newest first.
QList<StoredContact> newestOf(Database &db, const QString &callsign);

void remove(Database &db, qint64 id);

} // namespace ContactStore
