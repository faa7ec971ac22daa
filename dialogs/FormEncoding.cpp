/*
 * Escapes text for an HTML form body, byte by byte over its UTF-8 form. encodeFields runs
 * encodeValue on each name and value and joins the pairs.
 */
#include "dialogs/FormEncoding.h"

namespace FormEncoding {

namespace {
bool keptAsIs(char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '*' || byte == '-' || byte == '.' || byte == '_';
}
} // namespace

QByteArray encodeValue(const QString &value)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    const QByteArray utf8 = value.toUtf8();
    QByteArray encoded;
    // Three output bytes per input byte is the worst case, so the loop never has to grow the
    // buffer.
    encoded.reserve(utf8.size() * 3);
    for (const char byte : utf8) {
        if (keptAsIs(byte)) {
            encoded.append(byte);
        } else if (byte == ' ') {
            encoded.append('+');
        } else {
            // The cast keeps bytes above 0x7F from shifting as negative values; for example é,
            // UTF-8 C3 A9, becomes %C3%A9.
            const auto unsignedByte = static_cast<unsigned char>(byte);
            encoded.append('%');
            encoded.append(hexDigits[unsignedByte >> 4]);
            encoded.append(hexDigits[unsignedByte & 0x0F]);
        }
    }
    return encoded;
}

QByteArray encodeFields(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &field : fields) {
        // An empty list gives an empty body, and no leading or trailing & ever appears.
        if (!body.isEmpty())
            body.append('&');
        body.append(encodeValue(field.first));
        body.append('=');
        body.append(encodeValue(field.second));
    }
    return body;
}

} // namespace FormEncoding
