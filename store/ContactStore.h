#pragma once
// The statements on table [logs]: storing a decoded contact, the contacts one
// upload cycle offers for a callsign, and the delete of an acknowledged one.

#include "store/ContactRecord.h"
#include "store/Database.h"

namespace ContactStore {

// How many contacts of one callsign a cycle offers at most.
constexpr int OfferLimit = 500;

QString insertStatement();
void insert(Database &db, const ContactRecord &record);

// The newest 500 contacts whose own callsign, without blanks around it, equals
// `callsign` exactly; newest first.
QList<StoredContact> newestOf(Database &db, const QString &callsign);

void remove(Database &db, qint64 id);

} // namespace ContactStore
