/*
 * Each trouble is kept as a bool, and a notice is emitted only when it turns from false to true,
 * so repeats stay silent until the trouble clears. The waiting check measures time with an
 * exchangeable clock that defaults to a steady timer.
 */
#include "app/engine/TroubleNotices.h"

#include <QElapsedTimer>

TroubleNotices::TroubleNotices(QObject *parent)
    : QObject(parent)
    , m_clock([] {
        // A single timer is shared by every instance and is started by its first read.
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    })
{}

void TroubleNotices::loginsRefused(const QStringList &callsigns)
{
    const bool refused = !callsigns.isEmpty();
    if (refused && !m_loginRefused)
        Q_EMIT notice(QStringLiteral("Login refused"),
                      QStringLiteral("The live server refused the login of %1. Log in again with Profiles → "
                                     "Add login.")
                          .arg(callsigns.join(QStringLiteral(", "))));
    m_loginRefused = refused;
}

void TroubleNotices::waiting(qint64 contacts, bool confirmed)
{
    const qint64 nowMs = m_clock();
    if (contacts == 0) {
        m_waitingSinceMs = -1;
        m_waitingTooLong = false;
        return;
    }
    // A confirmation, or the first count with contacts waiting, restarts the window.
    if (confirmed || m_waitingSinceMs < 0) {
        m_waitingSinceMs = nowMs;
        m_waitingTooLong = false;
        return;
    }
    // With waiting since 0, a count at 599999 ms stays silent and one at 600000 ms gives the
    // notice. Later counts stay silent until nothing waits or a contact is confirmed.
    if (m_waitingTooLong || nowMs - m_waitingSinceMs < WaitingTooLongMs)
        return;
    m_waitingTooLong = true;
    const QString count =
        contacts == 1 ? QStringLiteral("1 contact has") : QStringLiteral("%1 contacts have").arg(contacts);
    Q_EMIT notice(QStringLiteral("Contacts are not getting through"),
                  count + QStringLiteral(" waited 10 minutes and none was confirmed. Contacts → Waiting "
                                         "contacts says why each one waits."));
}

void TroubleNotices::bindResult(const QString &failure)
{
    if (!failure.isEmpty() && !m_bindFailed)
        Q_EMIT notice(QStringLiteral("No contacts can be received"), failure);
    m_bindFailed = !failure.isEmpty();
}
