#pragma once
// Why each waiting contact waits: the snapshot the engine keeps of the upload's
// refusals, the logins, the delivered and the received-not-stored contacts,
// and the words the contacts window shows for one contact.

#include "store/ContactRecord.h"
#include "store/ProfileStore.h"
#include "upload/RefusalBackoff.h"

#include <QHash>
#include <QSet>
#include <QStringList>

struct WaitingReasons
{
    // Refused by the live server and held back, by contact id.
    QHash<qint64, RefusedContact> refused;
    // Every profile; an empty hash is a login the live server refused.
    QList<ProfileStore::Login> profiles;
    // Acknowledged by the live server, not yet deleted from the store.
    QSet<qint64> delivered;
    // Datagram texts received and not yet stored.
    QStringList received;

    // "next upload", "no login for this callsign", "login refused: log in
    // again", "the login is K1ABC: set the own callsign in the logging
    // program", "refused by the server: DUPE Duplicate; offered again at
    // 14:07" or "delivered; waiting to be removed".
    QString reasonFor(const StoredContact &stored) const;

    static QString receivedReason() { return QStringLiteral("received; not yet stored"); }
};
