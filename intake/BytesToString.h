#pragma once
// Turning the bytes of one datagram into text: lenient UTF-8, with the
// platform's 8-bit code page as the fallback when UTF-8 yields nothing.

#include <QByteArray>
#include <QString>

// Malformed UTF-8 becomes U+FFFD and zero bytes stay as U+0000. On platforms
// without an ANSI code page the fallback is Latin-1.
QString BytesToStringSafe(const QByteArray &B);
