/*
 * Runs the three statements the profiles dialog needs on table [profiles], binding callsign and
 * hash as parameters instead of building them into the SQL text.
 */
#include "dialogs/ProfileStore.h"

namespace ProfileStore {

QList<Line> ListProfiles(Database &db)
{
    QList<Line> lines;
    // There is no ORDER BY, so the lines come in whatever order SQLite returns the rows.
    const QList<Database::Row> rows = db.query(QStringLiteral("SELECT [callsign],[hash] FROM [profiles]"));
    for (const Database::Row &row : rows) {
        Line line;
        line.callsign = row.value(QStringLiteral("callsign")).toString();
        QString strTitle = line.callsign;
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
    // Deleting a callsign that has no row changes nothing and raises no error.
    db.exec(QStringLiteral("DELETE FROM [profiles] WHERE [callsign]=:CALLSIGN"),
            {{QStringLiteral(":CALLSIGN"), callsign}});
}

} // namespace ProfileStore
