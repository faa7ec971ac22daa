// Fuzzes the decoding of one datagram as the drain does it: the text
// conversion, the buffer's line-break removal, both decoders and the mapping
// onto a contact record. A record that comes out must be storable, and is
// never also reported as not stored.

#include "intake/BytesToString.h"
#include "intake/ContactDecoding.h"
#include "intake/EntryMapping.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool devMode = data[0] & 1;
    QString entry =
        BytesToStringSafe(QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    entry.remove(QLatin1Char('\r'));
    entry.remove(QLatin1Char('\n'));

    for (const EntryMapping &mapping : mapEntry(entry, devMode)) {
        if (mapping.record) {
            if (!hasRequiredFields(*mapping.record) || mapping.drop)
                __builtin_trap();
            if (!qsoLine(*mapping.record).contains(QStringLiteral(" - QSO: [")))
                __builtin_trap();
        }
        if (devMode && !mapping.messages.isEmpty() && mapping.messages.first() != mapping.text)
            __builtin_trap();
        if (!entry.contains(mapping.text))
            __builtin_trap();
    }

    QString myCall, call, mode, band, timeStamp, snt, rcv, grid, operatorCall;
    if (ParseContactInfoXML(entry, myCall, call, mode, band, timeStamp, snt, rcv, grid, operatorCall) &&
        (myCall.isEmpty() || call.isEmpty() || mode.isEmpty()))
        __builtin_trap();
    frequencyByBand(entry);
    getTagValue(entry, QStringLiteral("call"));
    return 0;
}
