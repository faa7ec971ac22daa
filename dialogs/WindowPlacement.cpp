/*
 * Reads and writes the window rectangle in the config table and turns a stored rectangle into one
 * that can be seen. resolve is pure arithmetic on the screen rectangles it is given, with centred
 * as its fallback.
 */
#include "dialogs/WindowPlacement.h"

#include "dialogs/SettingsStore.h"

namespace WindowPlacement {

namespace {
QRect centred(const QSize &size, const QRect &area)
{
    // For a 600 x 300 size on the area (0,0,1920,1080), the centre is (959,539) and the result
    // starts at (660,390).
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(area.center());
    return rect;
}
} // namespace

StoredPlacement load(Database &db)
{
    StoredPlacement stored;
    const QList<Database::Row> rows = db.query(QStringLiteral(
        "SELECT [WindowPositionX],[WindowPositionY],[WindowSizeW],[WindowSizeH],[AlwaysOnTop] FROM [config]"));
    // load has no WHERE clause and reads the first row only. With no row, everything stays 0, so
    // resolve centres the default size.
    if (rows.isEmpty())
        return stored;
    const Database::Row &row = rows.first();
    stored.x = row.value(QStringLiteral("WindowPositionX")).toInt();
    stored.y = row.value(QStringLiteral("WindowPositionY")).toInt();
    stored.width = row.value(QStringLiteral("WindowSizeW")).toInt();
    stored.height = row.value(QStringLiteral("WindowSizeH")).toInt();
    stored.alwaysOnTop = SettingsStore::flagIsOn(row.value(QStringLiteral("AlwaysOnTop")));
    return stored;
}

void save(Database &db, const QRect &geometry)
{
    db.exec(QStringLiteral("UPDATE [config] SET [WindowPositionX]=") + QString::number(geometry.x())
            + QStringLiteral(",") + QStringLiteral("[WindowPositionY]=") + QString::number(geometry.y())
            + QStringLiteral(",") + QStringLiteral("[WindowSizeW]=") + QString::number(geometry.width())
            + QStringLiteral(",") + QStringLiteral("[WindowSizeH]=") + QString::number(geometry.height()));
}

QRect resolve(const StoredPlacement &stored, const QList<QRect> &screens, const QRect &primaryArea)
{
    if (stored.x == 0 && stored.y == 0)
        return centred(QSize(DefaultWidth, DefaultHeight), primaryArea);
    const QRect placed(stored.x, stored.y, stored.width, stored.height);
    // The footprint is at least 1 x 1, because an empty rectangle intersects nothing; a stored
    // size of 0 is still judged by its position.
    const QRect footprint(stored.x, stored.y, qMax(stored.width, 1), qMax(stored.height, 1));
    for (const QRect &screen : screens) {
        if (screen.intersects(footprint))
            return placed;
    }
    // For example, a stored x of -1900 with no screen to the left keeps its size but moves to the
    // middle of primaryArea.
    return centred(placed.size(), primaryArea);
}

} // namespace WindowPlacement
