#pragma once
// The TCP connection to the live server as the upload worker uses it: the
// connected test that never waits, connecting within a time-out, and dropping.

#include "upload/StopRequest.h"

#include <QAbstractSocket>
#include <QString>

namespace LiveSocket {

// Connected, and a read that does not wait finds the connection neither
// closed nor reset by the server. Bytes that this read takes in stay buffered
// and are read as the next reply.
bool isOpen(QAbstractSocket &socket);

// Releases the connection at once; a connection that is already gone is fine.
void drop(QAbstractSocket &socket);

// Connects to host and port within `timeoutMs`. Runs a local event loop, so
// it needs a thread with an event dispatcher. A stop request ends the attempt.
// False with the reason in `error` (when given).
bool connectTo(QAbstractSocket &socket, const QString &host, quint16 port, int timeoutMs,
               const StopRequest &stop, QString *error);

} // namespace LiveSocket
