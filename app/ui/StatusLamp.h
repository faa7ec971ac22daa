#pragma once
// A round status lamp: a filled ellipse without outline and a hint, in the
// colour of its state.

#include "base/LampState.h"

#include <QColor>
#include <QWidget>

class StatusLamp : public QWidget
{
    Q_OBJECT

public:
    StatusLamp(const QString &hint, Lamp::State state, QWidget *parent = nullptr);

    // Grey idle, red received, light green ok, violet disconnected, amber
    // login refused.
    static QColor colourOf(Lamp::State state);

    Lamp::State state() const { return m_state; }
    void setState(Lamp::State state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Lamp::State m_state;
};
