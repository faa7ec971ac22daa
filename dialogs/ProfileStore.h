#pragma once
// The statements on table [profiles]: the list lines, storing a login's hash
// and removing a callsign. Callsigns and hashes are always bound as parameters.

#include "store/Database.h"

namespace ProfileStore {

struct Line
{
    QString callsign; // as stored
    QString title;    // callsign, plus " (Invalid auth)" for an empty or NULL hash
};

QList<Line> ListProfiles(Database &db);
// Replaces any earlier row of the callsign.
void storeLogin(Database &db, const QString &callsign, const QString &hash);
void removeProfile(Database &db, const QString &callsign);

} // namespace ProfileStore
