// Fuzzes the live server exchanges with arbitrary reply bytes: the request
// line must stay one line, and every outcome must be one the upload cycle
// knows (or a JsonError for a malformed reply).

#include "upload/LiveProtocol.h"

#include <QByteArray>
#include <QIODevice>

namespace {

// A connection whose server replies with fixed bytes and takes every request.
class ReplyDevice : public QIODevice
{
public:
    explicit ReplyDevice(QByteArray reply)
        : m_reply(std::move(reply))
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_reply.size() - m_readAt + QIODevice::bytesAvailable(); }
    const QByteArray &written() const { return m_written; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_reply.size() - m_readAt));
        std::copy_n(m_reply.constData() + m_readAt, count, data);
        m_readAt += count;
        return count;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        m_written.append(data, size);
        return size;
    }

private:
    QByteArray m_reply;
    qsizetype m_readAt = 0;
    QByteArray m_written;
};

bool isOneRequestLine(const QByteArray &written)
{
    return written.endsWith("\r\n") && written.count('\n') == 1 && written.count('\r') == 1;
}

void exchange(ReplyDevice &device, LiveProtocol &protocol, bool login)
{
    const qsizetype before = device.written().size();
    if (login) {
        QString code;
        QString message;
        if (protocol.ServerLoginJson(QStringLiteral("h\"a\\s\th"), code, message) && !code.isEmpty())
            __builtin_trap();
    } else {
        QsoFields qso;
        qso.from = QStringLiteral("K1ABC");
        qso.to = QStringLiteral("W9\x01XYZ");
        qso.EXCSent = QStringLiteral("\xe9\n\r");
        QString type;
        QString code;
        QString message;
        const bool answered = protocol.SendQsoJson(qso, type, code, message);
        if (type != QLatin1String("qso_ok") && type != QLatin1String("error"))
            __builtin_trap();
        if (!answered && code != LiveCode::SendFail && code != LiveCode::NoResponse &&
            code != LiveCode::BadJson)
            __builtin_trap();
    }
    if (!isOneRequestLine(device.written().mid(before)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    ReplyDevice device(QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    // No wait: the reply is all there is.
    LiveProtocol protocol(device, QStringLiteral("Corvela Client v3.2"), 0);
    try {
        exchange(device, protocol, data[0] & 1);
        exchange(device, protocol, data[0] & 2);
    } catch (const JsonError &) {
    }
    return 0;
}
