/*
 * Reads and writes table [profiles] through single statements on the given connection. Callsign is
 * the table's key, so storing a login replaces that callsign's row, and an empty hash is what
 * marks a refused login.
 */
#include "store/ProfileStore.h"

namespace ProfileStore {

QList<Line> ListProfiles(Database &db)
{
    QList<Line> lines;
    const QList<Database::Row> rows = db.query(QStringLiteral("SELECT [callsign],[hash] FROM [profiles]"));
    for (const Database::Row &row : rows) {
        Line line;
        line.callsign = row.value(QStringLiteral("callsign")).toString();
        QString strTitle = line.callsign;
        // A NULL hash also reads as empty text, so it is marked too.
        if (row.value(QStringLiteral("hash")).toString().isEmpty())
            strTitle += QStringLiteral(" ") + QStringLiteral("(Invalid auth)");
        line.title = strTitle;
        lines.append(line);
    }
    return lines;
}

void storeLogin(Database &db, const QString &callsign, const QString &hash)
{
    db.exec(QStringLiteral("REPLACE INTO [profiles] ([callsign],[hash]) VALUES (:CALLSIGN,:HASH)"),
            {{QStringLiteral(":CALLSIGN"), callsign}, {QStringLiteral(":HASH"), hash}});
}

void removeProfile(Database &db, const QString &callsign)
{
    db.exec(QStringLiteral("DELETE FROM [profiles] WHERE [callsign]=:CALLSIGN"),
            {{QStringLiteral(":CALLSIGN"), callsign}});
}

QList<Login> loginsWithHash(Database &db)
{
    QList<Login> logins;
    // NULL hashes drop out as well, since NULL <> "" is not true. "" is a double-quoted text
    // literal, which the connection accepts.
    const QList<Database::Row> rows =
        db.query(QStringLiteral("SELECT [callsign],[hash] FROM [profiles] WHERE [hash] <> \"\""));
    for (const Database::Row &row : rows)
        logins.append(
            {row.value(QStringLiteral("callsign")).toString(), row.value(QStringLiteral("hash")).toString()});
    return logins;
}

QList<Login> profiles(Database &db)
{
    QList<Login> logins;
    for (const Database::Row &row : db.query(QStringLiteral("SELECT [callsign],[hash] FROM [profiles]")))
        logins.append(
            {row.value(QStringLiteral("callsign")).toString(), row.value(QStringLiteral("hash")).toString()});
    return logins;
}

void clearRefusedHash(Database &db, const Login &login)
{
    // Matching the hash as well as the callsign makes this change nothing when a newer login has
    // stored another hash since the refused one was read.
    db.exec(QStringLiteral("UPDATE [profiles] SET [hash]=\"\" WHERE [callsign]=:CALLSIGN AND [hash]=:HASH"),
            {{QStringLiteral(":CALLSIGN"), login.callsign}, {QStringLiteral(":HASH"), login.hash}});
}

} // namespace ProfileStore
