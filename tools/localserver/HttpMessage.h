#pragma once
// The small part of HTTP/1.1 the web login API needs: reading one request
// with a Content-Length body, writing one response, decoding a form body.
// The login tests' scripted HTTPS server speaks it too.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

struct HttpRequest
{
    QByteArray method;
    QByteArray path;                      // the target without its query
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray allow;                 // the Allow header of a 405, else empty
    QByteArray location;              // the Location header of a redirect, else empty
    std::optional<QByteArray> reason; // the status line's text; unset: the usual one

    // The status line and the headers, closing the connection after the body.
    // `chunked`: a body of chunks follows instead of one of Content-Length bytes.
    QByteArray head(bool chunked = false) const;
    // The whole response on the wire.
    QByteArray toBytes() const;
};

// Collects the bytes of one request until it is complete.
class HttpRequestReader
{
public:
    enum class State { Incomplete, Complete, Invalid };

    static constexpr qsizetype MaxHeaderBytes = 16384;
    static constexpr qsizetype MaxBodyBytes = 65536;

    State feed(const QByteArray &bytes);
    const HttpRequest &request() const { return m_request; }
    // The status to answer an invalid request with.
    int errorStatus() const { return m_errorStatus; }

private:
    State fail(int status);
    bool reject(int status);
    bool parseHead(const QByteArray &head);

    QByteArray m_buffer;
    HttpRequest m_request;
    qsizetype m_bodyStart = -1;
    qsizetype m_bodyLength = 0;
    int m_errorStatus = 400;
    State m_state = State::Incomplete;
};

// Fields of an application/x-www-form-urlencoded body: '+' is a space, %XX a
// byte, the text UTF-8; the first field of a name counts.
QMap<QString, QString> decodeForm(const QByteArray &body);
