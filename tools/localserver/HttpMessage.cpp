/*
 * Turns raw bytes into one HTTP request, and one response into bytes. HttpRequestReader keeps
 * every byte received in one buffer. feed finds the blank line that ends the head, hands the head
 * to parseHead once, then waits until Content-Length body bytes have arrived and copies them out.
 * Any failure goes through fail, which fixes the state at Invalid with a status for errorStatus,
 * and later feeds return that state unchanged. HttpResponse::head builds the status line and
 * headers, toBytes appends the body, and decodeForm splits a urlencoded body into its fields.
 */
#include "HttpMessage.h"

#include <QList>

namespace {

// The text after the status code when the response sets no reason of its own; any code not listed
// gets the generic "Error".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

} // namespace

// Headers come in a fixed order, and every response ends with Connection: close and the empty
// line. Example: status 404 with no reason and an empty body gives "HTTP/1.1 404 Not Found" and
// then "Content-Length: 0".
QByteArray HttpResponse::head(bool chunked) const
{
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason.value_or(reasonPhrase(status)) + "\r\n";
    if (!contentType.isEmpty())
        bytes += "Content-Type: " + contentType + "\r\n";
    if (chunked)
        bytes += "Transfer-Encoding: chunked\r\n";
    else
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!allow.isEmpty())
        bytes += "Allow: " + allow + "\r\n";
    if (!location.isEmpty())
        bytes += "Location: " + location + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    return bytes;
}

QByteArray HttpResponse::toBytes() const
{
    return head() + body;
}

HttpRequestReader::State HttpRequestReader::fail(int status)
{
    m_errorStatus = status;
    m_state = State::Invalid;
    return m_state;
}

// Lets parseHead mark the reader Invalid and end with a false return in one statement.
bool HttpRequestReader::reject(int status)
{
    fail(status);
    return false;
}

HttpRequestReader::State HttpRequestReader::feed(const QByteArray &bytes)
{
    // Once the state is Complete or Invalid, further bytes are ignored and the same state comes
    // back.
    if (m_state != State::Incomplete)
        return m_state;
    m_buffer += bytes;
    // m_bodyStart stays -1 until the head has been parsed, so the head is parsed only once,
    // however many feeds it spans.
    if (m_bodyStart < 0) {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return m_buffer.size() > MaxHeaderBytes ? fail(431) : m_state;
        // A head end that lies beyond the limit, as when one large chunk arrives at once, is
        // refused the same way.
        if (headEnd > MaxHeaderBytes)
            return fail(431);
        if (!parseHead(m_buffer.left(headEnd)))
            return m_state;
        // Skips the four bytes of the blank line.
        m_bodyStart = headEnd + 4;
    }
    // Without Content-Length, m_bodyLength stays 0, so the request completes as soon as its head
    // does; bytes past the body stay in the buffer unused.
    if (m_buffer.size() - m_bodyStart < m_bodyLength)
        return m_state;
    m_request.body = m_buffer.mid(m_bodyStart, m_bodyLength);
    m_state = State::Complete;
    return m_state;
}

bool HttpRequestReader::parseHead(const QByteArray &head)
{
    // Lines end in CRLF; splitting on LF leaves a trailing CR, which the trims below remove.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // The request line must be exactly method, target and version separated by single spaces. For
    // example, "GET /a?b=1 HTTP/1.1" gives the path /a.
    if (requestLine.size() != 3 || !requestLine.at(1).startsWith('/'))
        return reject(400);
    if (!requestLine.at(2).startsWith("HTTP/1."))
        return reject(505);
    m_request.method = requestLine.at(0);
    m_request.path = requestLine.at(1).split('?').first();
    // A header line with nothing before its colon makes the whole request invalid. When a header
    // name repeats, the first value is kept.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon <= 0)
            return reject(400);
        const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
        if (!m_request.headers.contains(name))
            m_request.headers.insert(name, lines.at(i).mid(colon + 1).trimmed());
    }
    // A body with a transfer encoding is never read, so such a request gets 411 instead.
    if (m_request.headers.contains("transfer-encoding"))
        return reject(411);
    if (!m_request.headers.contains("content-length"))
        return true;
    bool ok = false;
    // Only a whole number passes toLongLong; the negative check and the MaxBodyBytes cap follow.
    m_bodyLength = m_request.headers.value("content-length").toLongLong(&ok);
    if (!ok || m_bodyLength < 0)
        return reject(400);
    if (m_bodyLength > MaxBodyBytes)
        return reject(413);
    return true;
}

QMap<QString, QString> decodeForm(const QByteArray &body)
{
    QMap<QString, QString> fields;
    // Empty pairs, as in "a=1&&b=2" or after a trailing '&', are skipped.
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // '+' becomes a space before percent decoding, so an encoded %2B stays a plus.
        auto decode = [](QByteArray text) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        // A pair with no '=' yields its name with a null value. For example, "x&y=2" gives x empty
        // and y "2".
        const QString name = decode(equals < 0 ? pair : pair.left(equals));
        if (!fields.contains(name))
            fields.insert(name, equals < 0 ? QString() : decode(pair.mid(equals + 1)));
    }
    return fields;
}
