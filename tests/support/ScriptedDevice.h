#pragma once
// A connection for protocol tests and fuzzing: the server's replies are fixed
// bytes given up front and arrive once the first request is written; bytes it
// sent unasked are there from the start. Every request written is collected.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <utility>

class ScriptedDevice : public QIODevice
{
public:
    explicit ScriptedDevice(QByteArray replies, QByteArray unasked = {})
        : m_replies(std::move(unasked))
        , m_afterRequest(std::move(replies))
    {
        open(QIODevice::ReadWrite);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_replies.size() - m_pos + QIODevice::bytesAvailable(); }
    QByteArray written() const { return m_written; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_replies.size() - m_pos);
        std::copy_n(m_replies.constData() + m_pos, count, data);
        m_pos += count;
        return count;
    }

    qint64 writeData(const char *data, qint64 size) override
    {
        m_written.append(data, size);
        m_replies += std::exchange(m_afterRequest, {});
        return size;
    }

private:
    QByteArray m_replies;
    QByteArray m_afterRequest;
    qint64 m_pos = 0;
    QByteArray m_written;
};
