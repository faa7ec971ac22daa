#include "intake/BytesToString.h"

#include <QStringDecoder>

QString BytesToStringSafe(const QByteArray &B)
{
    if (B.isEmpty())
        return {};
    // Lenient: every character stays, a leading byte-order mark too (U+FEFF).
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString wide = utf8.decode(B);
    if (!wide.isEmpty())
        return wide;
    return QString::fromLatin1(B);
}
