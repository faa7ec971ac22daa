// Fuzzes the datagram text conversion: any bytes give text, and only the
// empty datagram gives the empty text.

#include "intake/BytesToString.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = BytesToStringSafe(bytes);
    if (text.isEmpty() != bytes.isEmpty())
        __builtin_trap();
    if (text.size() > bytes.size())
        __builtin_trap();
    return 0;
}
