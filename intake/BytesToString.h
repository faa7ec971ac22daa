#pragma once
// Turning the bytes of one datagram into text: lenient UTF-8, so every
// non-empty byte array gives a non-empty text.

#include <QByteArray>
#include <QString>

// Malformed UTF-8 becomes U+FFFD, zero bytes stay as U+0000 and a leading
// byte-order mark stays as U+FEFF. Only an empty array gives the empty text,
// so no second code page is ever tried.
QString BytesToStringSafe(const QByteArray &B);
