#pragma once
// The form encoding of HTML forms for the login request: name=value pairs
// joined by "&", with the byte-wise escaping of names and values.

#include <QList>
#include <QPair>
#include <QString>

namespace FormEncoding {

// ASCII letters, digits and * - . _ stay, a space becomes "+", every other
// byte of the UTF-8 text becomes "%" and two upper-case hexadecimal digits.
QByteArray encodeValue(const QString &value);

// The pairs in their order, each as name "=" value, joined by "&".
QByteArray encodeFields(const QList<QPair<QString, QString>> &fields);

} // namespace FormEncoding
