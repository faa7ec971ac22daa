/*
 * Picks one reason per stored contact by priority: delivered first, then the login state of the
 * trimmed own callsign among the profiles, then a held-back refusal, and otherwise the next
 * upload.
 */
#include "app/engine/WaitingReasons.h"

#include "upload/NoLoginNotices.h"

QString WaitingReasons::reasonFor(const StoredContact &stored) const
{
    // Checked before the login, so a delivered contact reads as delivered even when its callsign's
    // login has since been refused.
    if (delivered.contains(stored.id))
        return QStringLiteral("delivered; waiting to be removed");
    // The upload matches the own callsign without blanks around it.
    const NoLoginNotices::LoginState login =
        NoLoginNotices::loginState(stored.contact.from.trimmed(), profiles);
    switch (login.kind) {
    case NoLoginNotices::LoginState::NoLogin:
        return QStringLiteral("no login for this callsign");
    case NoLoginNotices::LoginState::Refused:
        return QStringLiteral("login refused: log in again");
    case NoLoginNotices::LoginState::OtherCase:
        return QStringLiteral("the login is %1: set the own callsign in the logging program")
            .arg(login.login);
    case NoLoginNotices::LoginState::Served:
        break;
    }
    // Reached only when the login is served, so a refusal is shown with the server's code and
    // message and the hour and minute it is offered again.
    const auto refusal = refused.constFind(stored.id);
    if (refusal != refused.cend())
        return QStringLiteral("refused by the server: %1 %2; offered again at %3")
            .arg(refusal->code, refusal->message, refusal->offeredAgainAt.toString(QStringLiteral("HH:mm")));
    return QStringLiteral("next upload");
}
