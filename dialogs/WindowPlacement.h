#pragma once
// The main window's stored placement: reading and writing it in the [config]
// row, and the arithmetic that turns it into a geometry on the screens present.

#include "store/Database.h"

#include <QList>
#include <QRect>

struct StoredPlacement
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool alwaysOnTop = false;
};

namespace WindowPlacement {

constexpr int DefaultWidth = 600;
constexpr int DefaultHeight = 300;

// NULL reads as 0; only "Y" exactly keeps the window on top.
StoredPlacement load(Database &db);
void save(Database &db, const QRect &geometry);

// Where the window goes: 600 x 300 centred on `primaryArea` when no position
// is stored (x and y both 0), the stored geometry otherwise, and the stored
// size centred when the stored geometry meets none of `screens`.
QRect resolve(const StoredPlacement &stored, const QList<QRect> &screens, const QRect &primaryArea);

} // namespace WindowPlacement
