/*
 * Turns the login reply body into a LoginAnswer. decodeBody picks a decoder from the charset
 * parameter of the content type, and read parses the text as JSON and then checks error, message
 * and hash in that order. Every failure path returns an answer with ok false and a message for the
 * user.
 */
#include "dialogs/LoginReply.h"

#include "base/JsonReader.h"
#include "base/TextRules.h"

#include <QStringDecoder>

namespace LoginReply {

namespace {

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        // The parameter name is compared case-insensitively, and a quoted value such as
        // charset="ISO-8859-1" loses its quotes. When several charset parameters appear, the last
        // one wins.
        if (trimmed.toLower().startsWith("charset="))
            charset = trimmed.mid(8).trimmed().replace('"', QByteArray());
    }
    QStringDecoder decoder(charset.isEmpty() ? QByteArray("UTF-8") : charset);
    // An unknown charset name falls back to UTF-8 instead of failing the read.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

LoginAnswer failure(const QString &message)
{
    LoginAnswer answer;
    answer.errMsg = message;
    return answer;
}

} // namespace

LoginAnswer read(const QByteArray &body, const QByteArray &contentType)
{
    std::optional<JsonValue> document;
    try {
        document = JsonReader::parse(decodeBody(body, contentType));
    } catch (const JsonError &error) {
        return failure(QStringLiteral("Invalid JSON: ") + QString::fromStdString(error.what()));
    }
    if (!document)
        return failure(QStringLiteral("Invalid JSON: the reply is empty"));
    if (!document->isObject())
        return failure(QStringLiteral("Invalid JSON: the reply is not a JSON object"));

    // A missing error member counts as a failure, so only an explicit 0 lets the reply through.
    qint64 errValue = 1;
    if (const JsonValue *error = document->find(QStringLiteral("error")))
        errValue = error->toWholeNumber();
    if (errValue != 0) {
        if (const JsonValue *message = document->find(QStringLiteral("message")))
            return failure(message->toText());
        return failure(QStringLiteral("Login failed."));
    }

    const JsonValue *hashMember = document->find(QStringLiteral("hash"));
    // A hash of only spaces trims to empty and is rejected just like a missing one.
    const QString hash = hashMember ? TextRules::trimmed(hashMember->toText()).toString() : QString();
    if (hash.isEmpty())
        return failure(QStringLiteral("Login OK but no hash returned."));
    LoginAnswer answer;
    answer.ok = true;
    answer.hash = hash;
    return answer;
}

} // namespace LoginReply
