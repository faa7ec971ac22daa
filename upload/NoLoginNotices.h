#pragma once
// The lines that tell the operator why contacts wait although the upload runs:
// their own callsign has no login with a hash. One line per callsign when it
// is first seen, then at most every 30 minutes while its contacts wait.

#include "store/ContactStore.h"
#include "store/ProfileStore.h"

#include <QHash>
#include <QStringList>

class NoLoginNotices
{
public:
    // Whether a login serves the contacts of an own callsign, and why not.
    struct LoginState
    {
        enum Kind { Served, NoLogin, Refused, OtherCase } kind = Served;
        QString login; // OtherCase: the login's callsign as stored
    };
    static LoginState loginState(const QString &callsign, const QList<ProfileStore::Login> &profiles);

    static constexpr qint64 RepeatAfterMs = 30 * 60 * 1000;

    // `waiting`: the stored contacts per own callsign; `profiles`: every
    // profile, its hash empty or null when the live server refused it.
    QStringList lines(const QList<ContactStore::Waiting> &waiting, const QList<ProfileStore::Login> &profiles,
                      qint64 nowMs);

private:
    QHash<QString, qint64> m_lastLineMs; // by callsign
};
