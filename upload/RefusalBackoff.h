#pragma once
// The contacts the live server refused, held back from the next offers for a
// delay that doubles with each refusal. Kept in memory: a restart offers all.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

class RefusalBackoff
{
public:
    static constexpr qint64 FirstDelayMs = 60 * 1000;
    static constexpr qint64 MaxDelayMs = 30 * 60 * 1000;

    // The contact is not offered before its delay has passed.
    bool isHeld(qint64 id, qint64 nowMs) const;
    // How many contacts are held at `nowMs`.
    qsizetype heldCount(qint64 nowMs) const;
    // 1 min after the first refusal, then 2, 4, 8, 16 and 30 min at most;
    // the server's code and message say why.
    void refused(qint64 id, qint64 nowMs, const QString &code = {}, const QString &message = {});
    // The contact was delivered, or is to be offered again at once.
    void forget(qint64 id) { m_held.remove(id); }

    struct Refusal
    {
        qint64 id;
        QString code;
        QString message;
        qint64 untilMs; // offered again from then on
    };
    // The contacts held at `nowMs`.
    QList<Refusal> held(qint64 nowMs) const;

private:
    struct Hold
    {
        qint64 delayMs;
        qint64 untilMs;
        QString code;
        QString message;
    };
    QHash<qint64, Hold> m_held;
};

// A held contact as the main thread shows it: why the server refused it and
// when it is offered again, on the wall clock.
struct RefusedContact
{
    qint64 id = 0;
    QString code;
    QString message;
    QDateTime offeredAgainAt;
};
