#pragma once
// The troubles that must reach an operator whose window is hidden: a refused
// login, contacts that wait 10 minutes with none confirmed, a UDP port that
// cannot be bound. Each gives one notice when it begins and another only
// after it has cleared and begun again.

#include <QObject>
#include <QString>
#include <functional>

class TroubleNotices : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 WaitingTooLongMs = 10 * 60 * 1000;
    using Clock = std::function<qint64()>; // milliseconds of a steady clock

    explicit TroubleNotices(QObject *parent = nullptr);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // `callsigns`: the logins the live server refused; none clears.
    void loginsRefused(const QStringList &callsigns);
    // After each count of the store; `confirmed` is true when a contact was
    // confirmed since the last call.
    void waiting(qint64 contacts, bool confirmed);
    // The listener's last bind: `failure` empty when it succeeded.
    void bindResult(const QString &failure);

Q_SIGNALS:
    void notice(const QString &title, const QString &message);

private:
    Clock m_clock;
    bool m_loginRefused = false;
    bool m_waitingTooLong = false;
    bool m_bindFailed = false;
    qint64 m_waitingSinceMs = -1; // -1: nothing waits
};
