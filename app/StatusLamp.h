#pragma once
// A round status lamp: a filled ellipse without outline and a hint.

#include "app/Lamps.h"
#include <QWidget>

class StatusLamp : public QWidget
{
    Q_OBJECT

public:
    StatusLamp(const QString &hint, Lamp::Colour colour, QWidget *parent = nullptr);

    Lamp::Colour colour() const { return m_colour; }
    void setColour(Lamp::Colour colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Lamp::Colour m_colour;
};
