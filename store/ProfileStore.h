#pragma once
// The statements on table [profiles]: the list lines, storing a login's hash,
// removing a callsign, the logins the upload serves (and those it cannot) and
// clearing a refused hash.

#include "store/Database.h"

namespace ProfileStore {

struct Line
{
    QString callsign; // as stored
    QString title;    // callsign, plus " (Invalid auth)" for an empty or NULL hash
};

struct Login
{
    QString callsign;
    QString hash;
};

QList<Line> ListProfiles(Database &db);
// Replaces any earlier row of the callsign.
void storeLogin(Database &db, const QString &callsign, const QString &hash);
void removeProfile(Database &db, const QString &callsign);

// The profiles whose hash is not empty, in table order.
QList<Login> loginsWithHash(Database &db);
// Every profile; the hash is empty (or null) where the live server refused it.
QList<Login> profiles(Database &db);
// Empties the hash that the live server refused. A hash stored by a new login
// meanwhile, or a profile removed meanwhile, stays as the user left it.
void clearRefusedHash(Database &db, const Login &login);

} // namespace ProfileStore
