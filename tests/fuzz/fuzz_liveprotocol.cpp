// Fuzzes the live server exchanges with arbitrary reply bytes: the request
// line must stay one line, and every outcome must be one the upload cycle
// knows (or a JsonError for a malformed reply).

#include "support/ScriptedDevice.h"
#include "upload/LiveProtocol.h"

#include <QByteArray>
#include <QIODevice>

namespace {

bool isOneRequestLine(const QByteArray &written)
{
    return written.endsWith("\r\n") && written.count('\n') == 1 && written.count('\r') == 1;
}

void exchange(ScriptedDevice &device, LiveProtocol &protocol, bool login)
{
    const qsizetype before = device.written().size();
    if (login) {
        QString code;
        QString message;
        if (protocol.ServerLoginJson(QStringLiteral("h\"a\\s\th"), code, message) && !code.isEmpty())
            __builtin_trap();
    } else {
        ContactRecord qso;
        qso.from = QStringLiteral("K1ABC");
        qso.to = QStringLiteral("W9\x01XYZ");
        qso.EXCSent = QStringLiteral("\xe9\n\r");
        QString type;
        QString code;
        QString message;
        const bool answered = protocol.SendQsoJson(qso, type, code, message);
        if (type != QLatin1String("qso_ok") && type != QLatin1String("error"))
            __builtin_trap();
        if (!answered && code != LiveCode::SendFail && code != LiveCode::NoResponse &&
            code != LiveCode::BadJson)
            __builtin_trap();
    }
    if (!isOneRequestLine(device.written().mid(before)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    ScriptedDevice device(QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    // No wait: the reply is all there is.
    LiveProtocol protocol(device, QStringLiteral("Corvela Client v3.2"), 0);
    try {
        exchange(device, protocol, data[0] & 1);
        exchange(device, protocol, data[0] & 2);
    } catch (const JsonError &) {
    }
    return 0;
}
