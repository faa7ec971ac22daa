#include "upload/LiveProtocol.h"

#include "upload/JsonWriter.h"
#include "upload/LiveSocket.h"

#include <QAbstractSocket>

namespace {

constexpr int WaitSliceMs = 50;

const QString LoginNoResponseText = QStringLiteral("Login: Can't receive response from live server");
const QString QsoSendFailText = QStringLiteral("Failed to send JSON");
const QString BadJsonText = QStringLiteral("Invalid JSON from server");
const QString UnexpectedText = QStringLiteral("Unexpected server response");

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

LiveProtocol::LiveProtocol(QIODevice &device, const QString &version, int readTimeoutMs,
                           const StopRequest *stop)
    : m_device(device)
    , m_version(version)
    , m_readTimeoutMs(readTimeoutMs)
    , m_stop(stop)
{}

bool LiveProtocol::connectionOpen()
{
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
    return m_stop ? m_stop->exchangeWaitOver(deadline) : deadline.hasExpired();
}

bool LiveProtocol::SendJsonLine(const QString &JsonText)
{
    if (!connectionOpen())
        return false;
    const QByteArray bytes = JsonText.toUtf8() + "\r\n";
    if (m_device.write(bytes) != bytes.size())
        return false;
    const QDeadlineTimer deadline(m_readTimeoutMs);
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
    const qint64 room = MaxReplyBytes - line.size() + 1;
    const QByteArray seen = m_device.peek(qMin(m_device.bytesAvailable(), room));
    const qsizetype end = seen.indexOf('\n');
    if (end >= 0) {
        line += m_device.read(end + 1).chopped(1);
        return LineState::Complete;
    }
    line += m_device.read(seen.size());
    return line.size() > MaxReplyBytes ? LineState::TooLong : LineState::Partial;
}

bool LiveProtocol::ReadJsonLine(QString &JsonText)
{
    JsonText.clear();
    QByteArray line;
    // The time-out bounds each wait for more bytes; the size limit bounds the line.
    QDeadlineTimer deadline(m_readTimeoutMs);
    for (;;) {
        const qsizetype before = line.size();
        switch (takeBufferedBytes(line)) {
        case LineState::Complete:
            JsonText = asciiText(line);
            return !JsonText.isEmpty();
        case LineState::TooLong:
            return false;
        case LineState::Partial:
            if (line.size() > before)
                deadline.setRemainingTime(m_readTimeoutMs);
            break;
        }
        if (!connectionOpen() && m_device.bytesAvailable() == 0)
            return false;
        if (waitOver(deadline))
            return false;
        if (m_device.bytesAvailable() == 0)
            m_device.waitForReadyRead(WaitSliceMs);
    }
}

std::optional<JsonValue> LiveProtocol::parseReply(const QString &line)
{
    std::optional<JsonValue> reply = JsonReader::parse(line);
    if (reply && reply->type() == JsonValue::Type::Array)
        throw JsonError(QStringLiteral("The server's reply is a JSON array, not an object"));
    return reply;
}

bool LiveProtocol::ServerLoginJson(const QString &Hash, QString &ErrCode, QString &ErrMsg)
{
    ErrCode.clear();
    ErrMsg.clear();
    if (!SendJsonLine(loginText(Hash, m_version))) {
        ErrCode = LiveCode::SendFail;
        ErrMsg = LoginNoResponseText;
        return false;
    }
    QString line;
    if (!ReadJsonLine(line)) {
        ErrCode = LiveCode::NoResponse;
        ErrMsg = LoginNoResponseText;
        return false;
    }
    const std::optional<JsonValue> reply = parseReply(line);
    if (!reply) {
        ErrCode = LiveCode::BadJson;
        ErrMsg = BadJsonText;
        return false;
    }
    const QString type = reply->memberText(QStringLiteral("type"));
    if (type == QLatin1String("login_ok"))
        return true;
    if (type == QLatin1String("error")) {
        ErrCode = reply->memberText(QStringLiteral("code"));
        ErrMsg = reply->memberText(QStringLiteral("message"));
        return false;
    }
    ErrCode = LiveCode::Unexpected;
    ErrMsg = UnexpectedText;
    return false;
}

bool LiveProtocol::SendQsoJson(const ContactRecord &qso, QString &AckType, QString &AckCode, QString &AckMsg)
{
    AckType.clear();
    AckCode.clear();
    AckMsg.clear();
    const QString error = QStringLiteral("error");
    if (!SendJsonLine(qsoText(qso))) {
        AckType = error;
        AckCode = LiveCode::SendFail;
        AckMsg = QsoSendFailText;
        return false;
    }
    QString line;
    if (!ReadJsonLine(line)) {
        AckType = error;
        AckCode = LiveCode::NoResponse;
        AckMsg = LoginNoResponseText;
        return false;
    }
    const std::optional<JsonValue> reply = parseReply(line);
    if (!reply) {
        AckType = error;
        AckCode = LiveCode::BadJson;
        AckMsg = BadJsonText;
        return false;
    }
    AckType = reply->memberText(QStringLiteral("type"));
    if (AckType == QLatin1String("qso_ok"))
        return true;
    if (AckType == error) {
        AckCode = reply->memberText(QStringLiteral("code"));
        AckMsg = reply->memberText(QStringLiteral("message"));
        return true;
    }
    AckType = error;
    AckCode = LiveCode::Unexpected;
    AckMsg = UnexpectedText;
    return true;
}
