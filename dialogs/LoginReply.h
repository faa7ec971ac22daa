#pragma once
// Reading the web login API's reply body: the "error", "message" and "hash"
// members decide between a hash to store and a message for the user.

#include <QByteArray>
#include <QString>

struct LoginAnswer
{
    bool ok = false;
    QString hash;   // trimmed and non-empty when ok
    QString errMsg; // the message for the user when not ok
};

namespace LoginReply {

// Decodes the body in the character set that `contentType` declares (UTF-8
// when it declares none or one that is unknown; a byte-order mark is dropped)
// and reads it. A member that cannot be read (null, object, array) throws
// JsonError out of here.
LoginAnswer read(const QByteArray &body, const QByteArray &contentType);

} // namespace LoginReply
