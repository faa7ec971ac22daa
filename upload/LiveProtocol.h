#pragma once
// The live server's line protocol: one compact JSON request per line out,
// one reply line back, and the reading of `login` and `qso` replies into
// outcomes. Works on any QIODevice; a socket gets the connected test.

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
inline const QString WrongReply = QStringLiteral("WRONG_REPLY");
inline const QString AuthFailed = QStringLiteral("AUTH_FAILED");
} // namespace LiveCode

// What one exchange gave. Accepted: "login_ok" to a login, "qso_ok" to a qso.
// Refused: the server's "error" with its code and message; to a qso also a
// reply of a type nobody knows (UNEXPECTED). Failed: no usable reply, with a
// client-side code (SEND_FAIL, NO_RESPONSE, BAD_JSON, WRONG_REPLY; to a login
// also UNEXPECTED); the exchange is out of step and the connection must go.
struct LiveOutcome
{
    enum class Result { Accepted, Refused, Failed };
    Result result = Result::Failed;
    QString code;
    QString message;
    // Lines the server had sent unasked, discarded before the request went out.
    int unaskedLines = 0;

    bool accepted() const { return result == Result::Accepted; }
};

class LiveProtocol
{
public:
    static constexpr int MaxReplyBytes = 16384;
    static constexpr int ReadTimeoutMs = 5000;
    static constexpr int ReplyCapMs = 30000;

    // `version` is the client caption sent with every login. The read time-out
    // bounds each wait for more reply bytes, `replyCapMs` a whole reply line.
    // `stop` may be null; a stop request cuts the waits of the running
    // exchange to a grace.
    LiveProtocol(QIODevice &device, const QString &version, int readTimeoutMs = ReadTimeoutMs,
                 int replyCapMs = ReplyCapMs, const StopRequest *stop = nullptr);

    // A socket: the connected test of LiveSocket. Any other device: open.
    bool connectionOpen();

    // Writes the text and CR LF as UTF-8; false when nothing could be written.
    bool SendJsonLine(const QString &JsonText);
    // Reads one reply line up to LF, byte for character as 7-bit ASCII, every
    // CR removed. The read time-out bounds each wait for further bytes, the
    // reply cap the whole line. A reply already received is read even when
    // the server has closed the connection since. None when the line is
    // empty, too long, stops arriving or takes longer than the cap.
    std::optional<QString> ReadJsonLine();

    // Each exchange first discards whatever the server sent unasked, so that a
    // stray line is never taken for the reply. Both throw JsonError for a
    // reply that is malformed, an array, or has a member that is not text.
    LiveOutcome ServerLoginJson(const QString &Hash);
    LiveOutcome SendQsoJson(const ContactRecord &qso);

private:
    enum class LineState { Complete, Partial, TooLong };
    LineState takeBufferedBytes(QByteArray &line);
    // The state as it stands, without the read of the connected test.
    bool stillConnected() const;
    bool waitOver(const QDeadlineTimer &deadline) const;
    // How many lines (a last partial one included) were dropped.
    int discardUnasked();
    // The request's reply object, or none with the failure in the outcome.
    struct Reply
    {
        LiveOutcome outcome;
        std::optional<JsonValue> object;
    };
    // `sendFailText` is the request's SEND_FAIL text.
    Reply exchange(const QString &request, const QString &sendFailText);
    // The outcome by the reply's `type`; `unexpected` is the result of a type
    // that is none of the three known.
    static LiveOutcome judged(Reply reply, const QString &acknowledgement,
                              const QString &otherAcknowledgement, LiveOutcome::Result unexpected);
    static std::optional<JsonValue> parseReply(const QString &line);

    QIODevice &m_device;
    QString m_version;
    int m_readTimeoutMs;
    int m_replyCapMs;
    const StopRequest *m_stop;
};
