#pragma once
// The real client beside a live server on 127.0.0.1:8008, for the fault and
// end-to-end tests: start-up with a stored profile, contact bursts through the
// sender, and the contacts counted on both sides straight from the database files.

#include "support/TestSupport.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace FaultRig {

constexpr quint16 BroadcastPort = 12060;
constexpr quint16 LivePort = 8008;

// Whether a UDP socket is bound to `port`, read from the kernel's table so that
// no probe socket competes for the port; with `pid`, only one that process holds.
bool udpPortBound(quint16 port, qint64 pid = 0);

// Stores `callsign` with `hash` in the client's profiles, as the login dialog
// does after the web login API answered.
void storeProfile(const QString &clientDatabase, const QString &callsign, const QString &hash);

// Waits until the running `client` holds the broadcast port; false at once
// when it ended or could not bind the port.
bool waitForBroadcastPort(TestSupport::ClientProcess &client, int timeoutMs);

// Starts `client` against the live server on 127.0.0.1, waits until its
// database is ready and its broadcast port is bound, and stores the profile
// (when `callsign` is not empty). False with the client's output on failure.
bool startClient(TestSupport::ClientProcess &client, const QString &callsign = {}, const QString &hash = {});

// Sends `count` distinct XML contacts of `callsign` to the broadcast port (XML,
// because tagged text keeps the blank behind a value, and a callsign with a
// blank matches no profile); the worked callsigns are `prefix` + "/" + index.
// False when not all went out.
bool sendBurst(int count, const QString &callsign, const QString &prefix);

// The worked callsigns of the contacts still stored by the client.
QSet<QString> storedCalls(const QString &clientDatabase);
// The worked callsigns that the live server stored (each once).
QSet<QString> deliveredCalls(const QString &serverDatabase);
int storedCount(const QString &clientDatabase);

// Stores `count` contacts of `callsign` in the client's logs table directly.
void storeContacts(const QString &clientDatabase, const QString &callsign, int count);

// The arguments that make the local server listen on the client's live port
// and keep its contacts in `database`, with `account` as CALL:PASSWORD.
QStringList liveServerArguments(const QString &database, const QString &account,
                                const QStringList &more = {});

} // namespace FaultRig
