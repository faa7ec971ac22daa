#pragma once
// What the status bar and the tray tip say about the store: how many contacts
// wait in data.db and when the live server last confirmed one.

#include <QDateTime>
#include <QString>

struct WaitingStatus
{
    qint64 contacts = 0;
    QDateTime lastConfirmed; // invalid: none since the client started

    // "3 contacts waiting · last confirmed 14:05:31"; a day other than
    // `now`'s shows its date too.
    QString text(const QDateTime &now = QDateTime::currentDateTime()) const;
};
