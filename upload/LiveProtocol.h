#pragma once
// The live server's line protocol: one compact JSON request per line out,
// one reply line back, and the reading of `login` and `qso` replies into
// outcome codes. Works on any QIODevice; a socket gets the connected test.

#include "base/JsonReader.h"
#include "store/ContactRecord.h"
#include "upload/StopRequest.h"

#include <QIODevice>
#include <QString>
#include <optional>

namespace LiveCode {
inline const QString SendFail = QStringLiteral("SEND_FAIL");
inline const QString NoResponse = QStringLiteral("NO_RESPONSE");
inline const QString BadJson = QStringLiteral("BAD_JSON");
inline const QString Unexpected = QStringLiteral("UNEXPECTED");
inline const QString AuthFailed = QStringLiteral("AUTH_FAILED");
} // namespace LiveCode

class LiveProtocol
{
public:
    static constexpr int MaxReplyBytes = 16384;
    static constexpr int ReadTimeoutMs = 5000;

    // `version` is the client caption sent with every login. `stop` may be
    // null; a stop request cuts the waits of the running exchange to a grace.
    LiveProtocol(QIODevice &device, const QString &version, int readTimeoutMs = ReadTimeoutMs,
                 const StopRequest *stop = nullptr);

    // A socket: the connected test of LiveSocket. Any other device: open.
    bool connectionOpen();

    // Writes the text and CR LF as UTF-8; false when nothing could be written.
    bool SendJsonLine(const QString &JsonText);
    // Reads one reply line up to LF, byte for character as 7-bit ASCII, every
    // CR removed; the read time-out bounds each wait for further bytes. A
    // reply already received is read even when the server has closed the
    // connection since. False when the line is empty, too long, or stops
    // arriving.
    bool ReadJsonLine(QString &JsonText);

    // True only when the server answered "login_ok"; otherwise the server's
    // code and message or a client-side code and text. Throws JsonError for a
    // reply that is malformed, an array, or has a member that is not text.
    bool ServerLoginJson(const QString &Hash, QString &ErrCode, QString &ErrMsg);
    // True when the server answered with an object (accepted, refused or
    // unexpected); false on a client-side failure. Throws like the login.
    bool SendQsoJson(const ContactRecord &qso, QString &AckType, QString &AckCode, QString &AckMsg);

private:
    enum class LineState { Complete, Partial, TooLong };
    LineState takeBufferedBytes(QByteArray &line);
    // The state as it stands, without the read of the connected test.
    bool stillConnected() const;
    bool waitOver(const QDeadlineTimer &deadline) const;
    static std::optional<JsonValue> parseReply(const QString &line);

    QIODevice &m_device;
    QString m_version;
    int m_readTimeoutMs;
    const StopRequest *m_stop;
};
