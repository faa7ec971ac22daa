/*
 * Draws one fixed-size lamp whose colour and words follow its state; after construction only
 * setState() changes that state, and it re-runs describe() and repaints so the tooltip, the
 * accessible text and the colour stay in step.
 */
#include "app/ui/StatusLamp.h"

#include <QPainter>

StatusLamp::StatusLamp(const QString &hint, const QString &okWords, Lamp::State state, QWidget *parent)
    : QWidget(parent)
    , m_hint(hint)
    , m_okWords(okWords)
    , m_state(state)
{
    setFixedSize(15, 13);
    describe();
}

QString StatusLamp::stateWords(Lamp::State state) const
{
    switch (state) {
    case Lamp::Idle:
        return QStringLiteral("idle");
    case Lamp::Received:
        return QStringLiteral("contact received");
    case Lamp::Ok:
        return m_okWords;
    case Lamp::Disconnected:
        return QStringLiteral("no connection to the live server");
    case Lamp::LoginRefused:
        return QStringLiteral("login refused");
    }
    return {};
}

void StatusLamp::describe()
{
    const QString text = m_hint + QLatin1Char('\n') + stateWords(m_state);
    setToolTip(text);
    setAccessibleName(text);
    setAccessibleDescription(text);
}

QColor StatusLamp::colourOf(Lamp::State state)
{
    switch (state) {
    case Lamp::Idle:
        return QColor::fromRgba(0xFFD0D0D0);
    case Lamp::Received:
        return QColor::fromRgba(0xFFE76E6A);
    case Lamp::Ok:
        return QColor::fromRgba(0xFFCBE59E);
    case Lamp::Disconnected:
        return QColor::fromRgba(0xFFA07AFF);
    case Lamp::LoginRefused:
        return QColor::fromRgba(0xFFFFC23D);
    }
    return {};
}

void StatusLamp::setState(Lamp::State state)
{
    // A repeated state skips the text rewrite and the repaint, so a signal sent again costs
    // nothing.
    if (m_state == state)
        return;
    m_state = state;
    describe();
    update();
}

void StatusLamp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOf(m_state));
    // The ellipse fills the whole 15 x 13 rect, so the lamp is slightly wider than tall.
    painter.drawEllipse(rect());
}
