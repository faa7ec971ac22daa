/*
 * Turns the count of waiting contacts per callsign and the stored profiles into operator lines,
 * picking a reason per callsign from how its login matches, and throttles repeats through a map of
 * when each callsign last got a line.
 */
#include "upload/NoLoginNotices.h"

namespace {

// "1 contact of K1ABC waits", "3 contacts of K1ABC wait".
QString contactsWait(const ContactStore::Waiting &waiting)
{
    // Singular only for exactly one contact; zero reads as plural.
    if (waiting.contacts == 1)
        return QStringLiteral("1 contact of %1 waits").arg(waiting.callsign);
    return QStringLiteral("%1 contacts of %2 wait").arg(waiting.contacts).arg(waiting.callsign);
}

// Why the contacts of `callsign` are not sent, and what to do; empty when a
// login with a hash serves them.
QString reason(const QString &callsign, const QList<ProfileStore::Login> &profiles)
{
    const NoLoginNotices::LoginState state = NoLoginNotices::loginState(callsign, profiles);
    switch (state.kind) {
    case NoLoginNotices::LoginState::Served:
        return {};
    case NoLoginNotices::LoginState::Refused:
        return QStringLiteral("the live server refused the login of %1. Log in again with Profiles → Add "
                              "login.")
            .arg(callsign);
    case NoLoginNotices::LoginState::OtherCase:
        return QStringLiteral(
                   "the login %1 differs in letter case. Set the own callsign in the logging program "
                   "to %1.")
            .arg(state.login);
    case NoLoginNotices::LoginState::NoLogin:
        break;
    }
    return QStringLiteral("no login for this callsign. Add one with Profiles → Add login.");
}

} // namespace

NoLoginNotices::LoginState NoLoginNotices::loginState(const QString &callsign,
                                                      const QList<ProfileStore::Login> &profiles)
{
    const ProfileStore::Login *otherCase = nullptr;
    for (const ProfileStore::Login &profile : profiles) {
        // An exact match decides at once; an empty hash means the server refused that login.
        if (profile.callsign == callsign)
            return {profile.hash.isEmpty() ? LoginState::Refused : LoginState::Served, {}};
        // Only the first case-insensitive match is kept, and it is used only when the list holds
        // no exact match.
        if (!otherCase && profile.callsign.compare(callsign, Qt::CaseInsensitive) == 0)
            otherCase = &profile;
    }
    if (otherCase)
        return {LoginState::OtherCase, otherCase->callsign};
    return {LoginState::NoLogin, {}};
}

QStringList NoLoginNotices::lines(const QList<ContactStore::Waiting> &waiting,
                                  const QList<ProfileStore::Login> &profiles, qint64 nowMs)
{
    // Rebuilt on each call from the callsigns that still need a line, then swapped in for the old
    // map.
    QHash<QString, qint64> lastLineMs;
    QStringList result;
    for (const ContactStore::Waiting &each : waiting) {
        const QString why = reason(each.callsign, profiles);
        if (why.isEmpty())
            continue;
        const auto last = m_lastLineMs.constFind(each.callsign);
        // Inside the repeat interval the old time is carried over, so the interval runs from the
        // last line shown: shown at 0 min, checked at 10 min it is skipped and stays at 0, and at
        // 31 min it is shown again.
        if (last != m_lastLineMs.cend() && nowMs - *last < RepeatAfterMs) {
            lastLineMs.insert(each.callsign, *last);
            continue;
        }
        result.append(contactsWait(each) + QStringLiteral(": ") + why);
        lastLineMs.insert(each.callsign, nowMs);
    }
    // A callsign whose contacts left, or found a login, starts afresh.
    m_lastLineMs = std::move(lastLineMs);
    return result;
}
