/*
 * A fixed 15 by 13 pixel widget that fills its whole rect with an antialiased ellipse without
 * outline in the lamp's ARGB colour; setColour repaints only when the colour changes.
 */
#include "app/StatusLamp.h"

#include <QPainter>

StatusLamp::StatusLamp(const QString &hint, Lamp::Colour colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setFixedSize(15, 13);
    setToolTip(hint);
}

void StatusLamp::setColour(Lamp::Colour colour)
{
    if (m_colour == colour)
        return;
    m_colour = colour;
    update();
}

void StatusLamp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(m_colour));
    painter.drawEllipse(rect());
}
