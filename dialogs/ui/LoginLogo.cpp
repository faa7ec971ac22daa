/*
 * Paints a `side`-pixel square pixmap on a transparent background: a ringed disc, a white open
 * arc, and a dot in the arc's gap.
 */
#include "dialogs/ui/LoginLogo.h"

#include <QPainter>
#include <QPainterPath>

QPixmap corvelaLogo(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel margin keeps the ring's pen inside the pixmap.
    const QRectF outer(2, 2, side - 4, side - 4);
    painter.setPen(QPen(QColor::fromRgba(0xFFB287E8), side / 25.0));
    painter.setBrush(QColor::fromRgba(0xFF6308C5));
    painter.drawEllipse(outer);

    const qreal inset = side * 0.24;
    const QRectF arc = outer.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(Qt::white, side * 0.11, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree; the arc runs from 45° through 270° and leaves the
    // right side open.
    painter.drawArc(arc, 45 * 16, 270 * 16);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFFB287E8));
    const qreal dot = side * 0.09;
    painter.drawEllipse(QRectF(arc.right() - dot * 0.2, arc.center().y() - dot / 2, dot, dot));
    return pixmap;
}
