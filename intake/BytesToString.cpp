#include "intake/BytesToString.h"

QString BytesToStringSafe(const QByteArray &B)
{
    if (B.isEmpty())
        return {};
    const QString wide = QString::fromUtf8(B);
    if (!wide.isEmpty())
        return wide;
    return QString::fromLatin1(B);
}
