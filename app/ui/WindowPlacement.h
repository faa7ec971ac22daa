#pragma once
// Where the main window goes: the arithmetic that turns the stored placement
// into a geometry on the screens present.

#include "store/ConfigStore.h"

#include <QList>
#include <QRect>

namespace WindowPlacement {

constexpr int DefaultWidth = 600;
constexpr int DefaultHeight = 300;

// 600 x 300 centred on `primaryArea` when no position is stored (x and y both
// 0), the stored geometry otherwise, and the stored size centred when the
// stored geometry meets none of `screens`.
QRect resolve(const StoredPlacement &stored, const QList<QRect> &screens, const QRect &primaryArea);

} // namespace WindowPlacement
