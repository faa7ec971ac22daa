/*
 * Runs request-and-reply exchanges with the live server over any QIODevice. Each request is one
 * JSON object sent as a CRLF-terminated line, and each reply is one line read back under a
 * per-wait time-out, a total cap and a size limit. exchange first drops lines the server sent
 * unasked, then sends, reads and parses, filling a LiveOutcome on failure. judged then sorts the
 * parsed reply into accepted, refused, meant for the other request type, or unexpected.
 * ServerLoginJson and SendQsoJson differ only in the request text, the acknowledgement that counts
 * and what an unexpected reply means.
 */
#include "upload/LiveProtocol.h"

#include "upload/JsonWriter.h"
#include "upload/LiveSocket.h"

#include <QAbstractSocket>

namespace {

// Waits are cut into 50 ms slices so that a deadline or a stop request is noticed between them.
constexpr int WaitSliceMs = 50;

// The text of SEND_FAIL to a login, and of NO_RESPONSE to both requests.
const QString NoResponseText = QStringLiteral("Login: Can't receive response from live server");
const QString QsoSendFailText = QStringLiteral("Failed to send JSON");
const QString BadJsonText = QStringLiteral("Invalid JSON from server");
const QString UnexpectedText = QStringLiteral("Unexpected server response");
const QString WrongReplyText = QStringLiteral("The server's reply belongs to another request");
const QString LoginOk = QStringLiteral("login_ok");
const QString QsoOk = QStringLiteral("qso_ok");

// Drops every carriage return and turns each byte above 0x7F into U+FFFD, so "ok\r" becomes "ok"
// and the reply text is pure ASCII.
QString asciiText(const QByteArray &line)
{
    QString text;
    text.reserve(line.size());
    for (const char byte : line) {
        const auto code = static_cast<unsigned char>(byte);
        if (code == '\r')
            continue;
        text += code < 0x80 ? QChar(code) : QChar(QChar::ReplacementCharacter);
    }
    return text;
}

QString loginText(const QString &hash, const QString &version)
{
    JsonObjectWriter login;
    login.add(QStringLiteral("type"), QStringLiteral("login"));
    login.add(QStringLiteral("password"), hash);
    login.add(QStringLiteral("client"), QStringLiteral("CorvelaClient"));
    login.add(QStringLiteral("version"), version);
    return login.text();
}

QString qsoText(const ContactRecord &qso)
{
    JsonObjectWriter request;
    request.add(QStringLiteral("type"), QStringLiteral("qso"));
    request.add(QStringLiteral("from"), qso.from);
    request.add(QStringLiteral("to"), qso.to);
    request.add(QStringLiteral("datetime"), qso.datetime);
    request.add(QStringLiteral("mode"), qso.mode);
    request.add(QStringLiteral("frequency"), qso.frequency);
    // The required members always go out; these follow only when non-empty, in this order.
    const QPair<QString, QString> optional[] = {
        {QStringLiteral("RSTRecv"), qso.RSTRecv}, {QStringLiteral("EXCRecv"), qso.EXCRecv},
        {QStringLiteral("RSTSent"), qso.RSTSent}, {QStringLiteral("EXCSent"), qso.EXCSent},
        {QStringLiteral("grid"), qso.grid},       {QStringLiteral("operator"), qso.operatorCall},
    };
    for (const auto &[key, value] : optional) {
        if (!value.isEmpty())
            request.add(key, value);
    }
    return request.text();
}

} // namespace

LiveProtocol::LiveProtocol(QIODevice &device, const QString &version, int readTimeoutMs, int replyCapMs,
                           const StopRequest *stop)
    : m_device(device)
    , m_version(version)
    , m_readTimeoutMs(readTimeoutMs)
    , m_replyCapMs(replyCapMs)
    , m_stop(stop)
{}

bool LiveProtocol::connectionOpen()
{
    // A socket is judged by LiveSocket's own check, and any other device by isOpen.
    if (auto *socket = qobject_cast<QAbstractSocket *>(&m_device))
        return LiveSocket::isOpen(*socket);
    return m_device.isOpen();
}

bool LiveProtocol::stillConnected() const
{
    if (const auto *socket = qobject_cast<const QAbstractSocket *>(&m_device))
        return socket->state() == QAbstractSocket::ConnectedState;
    return m_device.isOpen();
}

bool LiveProtocol::waitOver(const QDeadlineTimer &deadline) const
{
    // With a stop object the decision is left to it; otherwise only the deadline counts.
    return m_stop ? m_stop->exchangeWaitOver(deadline) : deadline.hasExpired();
}

bool LiveProtocol::SendJsonLine(const QString &JsonText)
{
    if (!connectionOpen())
        return false;
    const QByteArray bytes = JsonText.toUtf8() + "\r\n";
    // A short write counts as failure, and nothing retries the remaining bytes.
    if (m_device.write(bytes) != bytes.size())
        return false;
    const QDeadlineTimer deadline(m_readTimeoutMs);
    // Waits until the write buffer is empty. A wait slice that writes nothing is fine while the
    // socket stays connected; the time-out or a stop request ends the loop.
    while (m_device.bytesToWrite() > 0) {
        if (waitOver(deadline))
            return false;
        if (!m_device.waitForBytesWritten(WaitSliceMs) && !stillConnected())
            return false;
    }
    return true;
}

LiveProtocol::LineState LiveProtocol::takeBufferedBytes(QByteArray &line)
{
    // Peeks at most one byte past the limit, so a line is known to be too long as soon as it has
    // MaxReplyBytes + 1 bytes without a newline. A complete line therefore holds at most
    // MaxReplyBytes bytes before its newline.
    const qint64 room = MaxReplyBytes - line.size() + 1;
    const QByteArray seen = m_device.peek(qMin(m_device.bytesAvailable(), room));
    const qsizetype end = seen.indexOf('\n');
    if (end >= 0) {
        // Reading end + 1 bytes consumes the newline, and chopped drops it from the line. Bytes
        // after it stay in the device for the next read.
        line += m_device.read(end + 1).chopped(1);
        return LineState::Complete;
    }
    line += m_device.read(seen.size());
    return line.size() > MaxReplyBytes ? LineState::TooLong : LineState::Partial;
}

std::optional<QString> LiveProtocol::ReadJsonLine()
{
    QByteArray line;
    // The time-out bounds each wait for more bytes, the cap the whole line
    // (a server sending a byte now and then would hold the cycle for hours),
    // and the size limit its length.
    QDeadlineTimer deadline(m_readTimeoutMs);
    const QDeadlineTimer cap(m_replyCapMs);
    for (;;) {
        const qsizetype before = line.size();
        switch (takeBufferedBytes(line)) {
        case LineState::Complete: {
            QString text = asciiText(line);
            // A line that is empty once carriage returns are removed, such as a bare CRLF, counts
            // as no reply.
            if (text.isEmpty())
                return std::nullopt;
            return text;
        }
        case LineState::TooLong:
            return std::nullopt;
        case LineState::Partial:
            // Each new byte gives the per-wait time-out its full length again, while the cap keeps
            // running.
            if (line.size() > before)
                deadline.setRemainingTime(m_readTimeoutMs);
            break;
        }
        // A closed connection ends the read only once its buffered bytes have been used up.
        if (!connectionOpen() && m_device.bytesAvailable() == 0)
            return std::nullopt;
        if (waitOver(deadline) || waitOver(cap))
            return std::nullopt;
        // Waits only when nothing is buffered, so bytes that are already there are handled at
        // once.
        if (m_device.bytesAvailable() == 0)
            m_device.waitForReadyRead(WaitSliceMs);
    }
}

int LiveProtocol::discardUnasked()
{
    connectionOpen(); // takes in what has arrived
    const QByteArray unasked = m_device.readAll();
    if (unasked.isEmpty())
        return 0;
    // Counts newline-ended lines plus a trailing partial one: "a\nb" gives 2 and "a\n" gives 1.
    return int(unasked.count('\n')) + (unasked.endsWith('\n') ? 0 : 1);
}

std::optional<JsonValue> LiveProtocol::parseReply(const QString &line)
{
    std::optional<JsonValue> reply = JsonReader::parse(line);
    // An array reply is thrown as JsonError, which propagates out of exchange and the public
    // calls. A text that does not parse gives nullopt and becomes BadJson.
    if (reply && reply->type() == JsonValue::Type::Array)
        throw JsonError(QStringLiteral("The server's reply is a JSON array, not an object"));
    return reply;
}

LiveProtocol::Reply LiveProtocol::exchange(const QString &request, const QString &sendFailText)
{
    Reply reply;
    LiveOutcome &outcome = reply.outcome;
    // Lines that arrived before the request are discarded first so they are not taken as its
    // reply; their count goes into the outcome.
    outcome.unaskedLines = discardUnasked();
    if (!SendJsonLine(request)) {
        outcome.code = LiveCode::SendFail;
        outcome.message = sendFailText;
        return reply;
    }
    const std::optional<QString> line = ReadJsonLine();
    if (!line) {
        outcome.code = LiveCode::NoResponse;
        outcome.message = NoResponseText;
        return reply;
    }
    reply.object = parseReply(*line);
    if (!reply.object) {
        outcome.code = LiveCode::BadJson;
        outcome.message = BadJsonText;
    }
    return reply;
}

LiveOutcome LiveProtocol::judged(Reply reply, const QString &acknowledgement,
                                 const QString &otherAcknowledgement, LiveOutcome::Result unexpected)
{
    LiveOutcome &outcome = reply.outcome;
    // Without a parsed object, the outcome already set by exchange is returned unchanged.
    if (!reply.object)
        return outcome;
    const QString type = reply.object->memberText(QStringLiteral("type"));
    if (type == acknowledgement) {
        outcome.result = LiveOutcome::Result::Accepted;
    } else if (type == QLatin1String("error")) {
        outcome.result = LiveOutcome::Result::Refused;
        // A refusal carries the server's own code and message.
        outcome.code = reply.object->memberText(QStringLiteral("code"));
        outcome.message = reply.object->memberText(QStringLiteral("message"));
    } else if (type == otherAcknowledgement) {
        // Meant for another request: this one has no reply, and what follows
        // on the connection cannot be trusted.
        outcome.code = LiveCode::WrongReply;
        outcome.message = WrongReplyText;
    } else {
        // Any other type takes the result the caller chose for this request.
        outcome.result = unexpected;
        outcome.code = LiveCode::Unexpected;
        outcome.message = UnexpectedText;
    }
    return outcome;
}

LiveOutcome LiveProtocol::ServerLoginJson(const QString &Hash)
{
    // An unexpected reply to a login counts as Failed.
    return judged(exchange(loginText(Hash, m_version), NoResponseText), LoginOk, QsoOk,
                  LiveOutcome::Result::Failed);
}

LiveOutcome LiveProtocol::SendQsoJson(const ContactRecord &qso)
{
    // An unexpected reply to a contact counts as Refused.
    return judged(exchange(qsoText(qso), QsoSendFailText), QsoOk, LoginOk, LiveOutcome::Result::Refused);
}
