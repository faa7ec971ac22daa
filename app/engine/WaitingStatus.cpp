/*
 * Builds the status line from two parts joined by a middle dot: the waiting count with its
 * singular and plural wording, and when the last confirmation came.
 */
#include "app/engine/WaitingStatus.h"

QString WaitingStatus::text(const QDateTime &now) const
{
    QString waiting;
    if (contacts == 0)
        waiting = QStringLiteral("No contacts waiting");
    else if (contacts == 1)
        waiting = QStringLiteral("1 contact waiting");
    else
        waiting = QStringLiteral("%1 contacts waiting").arg(contacts);

    QString confirmed = QStringLiteral("none confirmed yet");
    if (lastConfirmed.isValid()) {
        // Only a confirmation on another calendar day shows its date: one from yesterday at 23:59
        // reads as the full date with 23:59.
        const bool today = lastConfirmed.date() == now.date();
        confirmed =
            QStringLiteral("last confirmed ") +
            lastConfirmed.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return waiting + QStringLiteral(" · ") + confirmed;
}
