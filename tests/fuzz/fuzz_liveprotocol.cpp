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

bool isKnownFailure(const QString &code)
{
    return code == LiveCode::SendFail || code == LiveCode::NoResponse || code == LiveCode::BadJson ||
           code == LiveCode::WrongReply || code == LiveCode::Unexpected;
}

void exchange(ScriptedDevice &device, LiveProtocol &protocol, bool login)
{
    const qsizetype before = device.written().size();
    LiveOutcome outcome;
    if (login) {
        outcome = protocol.ServerLoginJson(QStringLiteral("h\"a\\s\th"));
    } else {
        ContactRecord qso;
        qso.from = QStringLiteral("K1ABC");
        qso.to = QStringLiteral("W9\x01XYZ");
        qso.EXCSent = QStringLiteral("\xe9\n\r");
        outcome = protocol.SendQsoJson(qso);
        if (outcome.result == LiveOutcome::Result::Failed && outcome.code == LiveCode::Unexpected)
            __builtin_trap();
    }
    if (outcome.accepted() && !outcome.code.isEmpty())
        __builtin_trap();
    if (outcome.result == LiveOutcome::Result::Failed && !isKnownFailure(outcome.code))
        __builtin_trap();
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
