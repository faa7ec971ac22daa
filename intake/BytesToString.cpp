/*
 * Decodes one datagram's bytes as UTF-8, with a new stateless decoder on each call.
 */
#include "intake/BytesToString.h"

#include <QStringDecoder>

QString BytesToStringSafe(const QByteArray &B)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(B);
}
