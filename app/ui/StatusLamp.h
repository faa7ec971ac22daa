#pragma once
// A round status lamp: a filled ellipse without outline in the colour of its
// state, and its hint with the state in words as tooltip and accessible text.

#include "base/LampState.h"

#include <QColor>
#include <QWidget>

class StatusLamp : public QWidget
{
    Q_OBJECT

public:
    // `okWords`: what the lamp's Ok state means ("connected", "idle").
    StatusLamp(const QString &hint, const QString &okWords, Lamp::State state, QWidget *parent = nullptr);

    // Grey idle, red received, light green ok, violet disconnected, amber
    // login refused.
    static QColor colourOf(Lamp::State state);
    // "idle", "contact received", the Ok words, "no connection to the live
    // server", "login refused".
    QString stateWords(Lamp::State state) const;

    Lamp::State state() const { return m_state; }
    void setState(Lamp::State state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Tooltip, accessible name and description: the hint, then the state's words.
    void describe();

    QString m_hint;
    QString m_okWords;
    Lamp::State m_state;
};
