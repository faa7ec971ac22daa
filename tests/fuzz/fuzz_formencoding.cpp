// Fuzzes the form encoder: the output must only hold the characters of the
// encoding and decode back to the UTF-8 of the input.

#include "dialogs/FormEncoding.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray encoded = FormEncoding::encodeValue(value);
    for (const char c : encoded) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '*' || c == '-' || c == '.' || c == '_' || c == '+' || c == '%';
        if (!allowed)
            __builtin_trap();
    }
    QByteArray decoded = encoded;
    decoded.replace('+', ' ');
    if (QByteArray::fromPercentEncoding(decoded) != value.toUtf8())
        __builtin_trap();
    return 0;
}
