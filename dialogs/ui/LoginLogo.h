#pragma once
// The service's logo as drawn for the login dialog: a purple disc with a
// lilac ring and a white "C".

#include <QPixmap>

QPixmap corvelaLogo(int side);
