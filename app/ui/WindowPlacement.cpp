/*
 * Resolves a stored window placement to a geometry: a default size centred on the primary area,
 * the stored rectangle when it meets a screen, or else its size centred there.
 */
#include "app/ui/WindowPlacement.h"

namespace WindowPlacement {

namespace {
QRect centred(const QSize &size, const QRect &area)
{
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(area.center());
    return rect;
}
} // namespace

QRect resolve(const StoredPlacement &stored, const QList<QRect> &screens, const QRect &primaryArea)
{
    if (stored.x == 0 && stored.y == 0)
        return centred(QSize(DefaultWidth, DefaultHeight), primaryArea);
    const QRect placed(stored.x, stored.y, stored.width, stored.height);
    // QRect::intersects is false for an empty rectangle, so a stored width or height of 0 is
    // widened to 1 here and a position on a screen still counts.
    const QRect footprint(stored.x, stored.y, qMax(stored.width, 1), qMax(stored.height, 1));
    for (const QRect &screen : screens) {
        if (screen.intersects(footprint))
            return placed;
    }
    return centred(placed.size(), primaryArea);
}

} // namespace WindowPlacement
