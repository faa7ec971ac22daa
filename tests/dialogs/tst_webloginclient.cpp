// The HTTPS login exchange against a real TLS server on 127.0.0.1: the request
// as sent, every answer and failure, redirects, certificates, time-outs, and
// hostile servers (redirects elsewhere, endless or huge or trickling replies).

#include "HttpsTestServer.h"
#include "dialogs/WebLoginClient.h"

#include <QElapsedTimer>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using Response = HttpsTestServer::Response;
Q_DECLARE_METATYPE(HttpsTestServer::Response)

class TestWebLoginClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestCertificates> m_certificates;

    // Builds settings aimed at one test server. The test CA file is added as an extra trust anchor
    // so that the trusted certificate passes verification and the untrusted one does not.
    // timeoutMs is overridden only by the time-out tests, which use 500 ms and 1000 ms.
    WebLoginSettings settingsFor(const QString &baseUrl,
                                 int timeoutMs = WebLoginSettings::DefaultTimeoutMs) const
    {
        WebLoginSettings settings;
        settings.baseUrl = baseUrl;
        settings.extraCaFile = m_certificates->caFile();
        settings.timeoutMs = timeoutMs;
        return settings;
    }

    // Starts one post and spins the event loop until the callback has stored an outcome, for up to
    // 15 s. If it never arrives, a default Outcome is returned and the caller's checks fail on it.
    static WebLoginClient::Outcome login(WebLoginClient &client,
                                         const QString &callsign = QStringLiteral("k1abc"),
                                         const QString &password = QStringLiteral("secret"))
    {
        std::optional<WebLoginClient::Outcome> outcome;
        client.post(callsign, password,
                    [&outcome](const WebLoginClient::Outcome &result) { outcome = result; });
        // QTRY_VERIFY_WITH_TIMEOUT returns from the enclosing function on failure, which only
        // compiles in a function returning void. Wrapping it in this lambda lets login still
        // return an Outcome.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 15000); }();
        return outcome.value_or(WebLoginClient::Outcome());
    }

    // Only the body is set. Status, reason and the other fields keep HttpsTestServer's defaults,
    // which the success rows treat as a successful answer.
    static Response json(const QByteArray &body)
    {
        Response response;
        response.body = body;
        return response;
    }

private Q_SLOTS:
    // Certificates are made once for the whole run, and a failure here stops every test early. The
    // private-key check makes sure the trusted certificate can actually serve a handshake.
    void initTestCase()
    {
        m_certificates = std::make_unique<TestCertificates>();
        QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->error()));
        QVERIFY(!m_certificates->trusted().privateKey().isNull());
    }

    // The callsign is trimmed and upper-cased, so " k1abc " is sent as K1ABC. The password keeps
    // its outer blanks, encoded as '+', and its quote, ampersand and percent signs are encoded as
    // %22, %26 and %25. The hash is trimmed as well, so " h1 " becomes h1.
    void requestAsSent()
    {
        HttpsTestServer server(m_certificates->trusted());
        server.answerAlways(json("{\"error\":0,\"hash\":\" h1 \"}"));
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome =
            login(client, QStringLiteral(" k1abc "), QStringLiteral(" p\"a&s%s "));
        QVERIFY(outcome.fault.isEmpty());
        QVERIFY(outcome.answer.ok);
        QCOMPARE(outcome.answer.hash, QStringLiteral("h1"));

        QCOMPARE(server.requests().size(), 1);
        const HttpsTestServer::Request &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/login.json"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("CorvelaClient"));
        QCOMPARE(request.body, QByteArray("callsign=K1ABC&password=+p%22a%26s%25s+"));

        // A second login on the same client must be sent again and pick up the changed answer.
        // This shows that one client can be reused after a finished exchange.
        server.answerAlways(json("{\"error\":0,\"hash\":\"h2\"}"));
        QCOMPARE(login(client).answer.hash, QStringLiteral("h2"));
    }

    // Every row expects an empty fault, including the HTTP failures, so those are reported through
    // errMsg alone. For a status the client does not accept, errMsg is "HTTP error: HTTP/1.1
    // <code> <reason>", with the reason left out when it is empty. The body of such a reply is not
    // shown, as the "not used" hash and the "not shown" message prove.
    void answers_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errMsg");

        QTest::newRow("success") << json("{\"error\":0,\"hash\":\"abc\"}") << true << QString();
        QTest::newRow("server message") << json("{\"error\":3,\"message\":\"Wrong password\"}") << false
                                        << QStringLiteral("Wrong password");
        // A nonzero error without a message falls back to the fixed text "Login failed.".
        QTest::newRow("login failed") << json("{\"error\":2}") << false << QStringLiteral("Login failed.");
        QTest::newRow("no hash") << json("{\"error\":0}") << false
                                 << QStringLiteral("Login OK but no hash returned.");
        QTest::newRow("not an object")
            << json("[1]") << false << QStringLiteral("Invalid JSON: the reply is not a JSON object");
        QTest::newRow("empty body") << json("") << false
                                    << QStringLiteral("Invalid JSON: the reply is empty");

        Response notFound = json("{\"error\":0,\"hash\":\"not used\"}");
        notFound.status = 404;
        notFound.reason = "Not Found";
        QTest::newRow("404") << notFound << false << QStringLiteral("HTTP error: HTTP/1.1 404 Not Found");
        Response noReason = notFound;
        noReason.reason = QByteArray();
        QTest::newRow("404 without a reason")
            << noReason << false << QStringLiteral("HTTP error: HTTP/1.1 404");
        Response serverError = json("{\"message\":\"not shown\"}");
        serverError.status = 500;
        serverError.reason = "Internal Server Error";
        QTest::newRow("500") << serverError << false
                             << QStringLiteral("HTTP error: HTTP/1.1 500 Internal Server Error");
        // A 300 carries no location here, so there is nothing to follow and it ends as a plain
        // HTTP error.
        Response choices = json("{\"error\":0,\"hash\":\"not used\"}");
        choices.status = 300;
        choices.reason = "Multiple Choices";
        QTest::newRow("300 without a place")
            << choices << false << QStringLiteral("HTTP error: HTTP/1.1 300 Multiple Choices");
    }
    void answers()
    {
        QFETCH(Response, response);
        QFETCH(bool, ok);
        QFETCH(QString, errMsg);
        HttpsTestServer server(m_certificates->trusted());
        server.answerAlways(response);
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(outcome.fault.isEmpty());
        QCOMPARE(outcome.answer.ok, ok);
        QCOMPARE(outcome.answer.errMsg, errMsg);
    }

    // A member of the wrong type, here a null error, is reported as a fault rather than as an
    // answer. This sets it apart from every row of the answers table.
    void unreadableMemberIsAFault()
    {
        HttpsTestServer server(m_certificates->trusted());
        server.answerAlways(json("{\"error\":null}"));
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(!outcome.fault.isEmpty());
        QVERIFY(!outcome.answer.ok);
    }

    // The 307 is followed to /final. The second request carries the same form body, so the server
    // sees two requests and the last one still holds the credentials.
    void redirectFollowed()
    {
        HttpsTestServer server(m_certificates->trusted());
        server.setHandler([](const HttpsTestServer::Request &request) {
            if (request.path == "/final")
                return json("{\"error\":0,\"hash\":\"moved\"}");
            Response moved;
            moved.status = 307;
            moved.reason = "Temporary Redirect";
            moved.location = "/final";
            return moved;
        });
        WebLoginClient client(settingsFor(server.baseUrl()));
        QCOMPARE(login(client).answer.hash, QStringLiteral("moved"));
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().last().body, QByteArray("callsign=K1ABC&password=secret"));
    }

    // A loop ends after 16 requests; a redirect to plain HTTP is not followed.
    void redirectRefused_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("requests");
        QTest::newRow("loop") << QByteArray("/api/login.json") << 16;
        QTest::newRow("to plain HTTP") << QByteArray("http://127.0.0.1:9/api/login.json") << 1;
    }
    // In the loop row the server counts 16 requests before the client gives up. In the plain-HTTP
    // row only the first request ever reaches this server.
    void redirectRefused()
    {
        QFETCH(QByteArray, location);
        QFETCH(int, requests);
        HttpsTestServer server(m_certificates->trusted());
        Response redirect;
        redirect.status = 307;
        redirect.reason = "Temporary Redirect";
        redirect.location = location;
        server.answerAlways(redirect);
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(!outcome.answer.ok);
        QVERIFY2(outcome.answer.errMsg.startsWith(QStringLiteral("HTTP error: ")),
                 qPrintable(outcome.answer.errMsg));
        QCOMPARE(server.requests().size(), requests);
    }

    // The handshake fails before any request is written, so the server records nothing and the
    // password never leaves the client.
    void untrustedCertificateGetsNoPassword()
    {
        HttpsTestServer server(m_certificates->untrusted());
        server.answerAlways(json("{\"error\":0,\"hash\":\"stolen\"}"));
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(!outcome.answer.ok);
        QVERIFY2(outcome.answer.errMsg.startsWith(QStringLiteral("HTTP error: ")),
                 qPrintable(outcome.answer.errMsg));
        QVERIFY(server.requests().isEmpty());
    }

    // The certificate names "localhost" and 127.0.0.1 only.
    void wrongHostNameRefused()
    {
        HttpsTestServer server(m_certificates->trusted(), QHostAddress(QStringLiteral("127.0.0.2")));
        server.answerAlways(json("{\"error\":0,\"hash\":\"h\"}"));
        WebLoginClient client(settingsFor(server.baseUrl()));
        QVERIFY(server.baseUrl().startsWith(QStringLiteral("https://127.0.0.2:")));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(!outcome.answer.ok);
        QVERIFY(server.requests().isEmpty());
    }

    // The server reads the request but never answers. The 500 ms limit shows up as "0.5 s" in the
    // text, and the 10 s bound checks that the client's own time-out ended the wait.
    void silentServerTimesOut()
    {
        HttpsTestServer server(m_certificates->trusted());
        Response silent;
        silent.silent = true;
        server.answerAlways(silent);
        WebLoginClient client(settingsFor(server.baseUrl(), 500));
        QElapsedTimer timer;
        timer.start();
        const WebLoginClient::Outcome outcome = login(client);
        QCOMPARE(outcome.answer.errMsg, QStringLiteral("HTTP error: no answer from the server within 0.5 s"));
        QVERIFY(timer.elapsed() < 10000);
        // One recorded request shows that the request was delivered and only the answer was
        // missing.
        QCOMPARE(server.requests().size(), 1);
    }

    // Listening on port 0 lets the system pick a free port. Closing it leaves a port with nobody
    // listening, so the connection attempt is refused.
    void connectionRefused()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        WebLoginClient client(settingsFor(QStringLiteral("https://127.0.0.1:%1").arg(port)));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(!outcome.answer.ok);
        QVERIFY2(outcome.answer.errMsg.startsWith(QStringLiteral("HTTP error: ")),
                 qPrintable(outcome.answer.errMsg));
        // The text must say more than the bare prefix, so the cause of the failure is shown.
        QVERIFY(outcome.answer.errMsg.size() > QStringLiteral("HTTP error: ").size());
    }

    // The second post arrives while the first is still busy and is dropped without its callback
    // running. The +10 tells the two callbacks apart: calls would be 11 if both ran, and it must
    // stay 1.
    void oneExchangeAtATime()
    {
        HttpsTestServer server(m_certificates->trusted());
        server.answerAlways(json("{\"error\":0,\"hash\":\"h\"}"));
        WebLoginClient client(settingsFor(server.baseUrl()));
        int calls = 0;
        client.post(QStringLiteral("A1"), QStringLiteral("p"),
                    [&calls](const WebLoginClient::Outcome &) { ++calls; });
        QVERIFY(client.busy());
        client.post(QStringLiteral("B2"), QStringLiteral("p"),
                    [&calls](const WebLoginClient::Outcome &) { calls += 10; });
        QTRY_VERIFY(!client.busy());
        QCOMPARE(calls, 1);
        QCOMPARE(server.requests().size(), 1);
    }

    // The login goes to the configured scheme, host and port only: a redirect
    // anywhere else, even to a host whose certificate the client trusts, is
    // an error line, and the other place never hears the password.
    void redirectOnlyToTheConfiguredOrigin_data()
    {
        QTest::addColumn<QString>("target"); // %1: this server's port, %2: the other's
        QTest::addColumn<bool>("followed");
        // localhost reaches the same server under a name the certificate holds, yet it is refused.
        // The origin is compared as written, not as resolved.
        QTest::newRow("same origin, relative") << QStringLiteral("/final") << true;
        QTest::newRow("same origin, absolute") << QStringLiteral("https://127.0.0.1:%1/final") << true;
        QTest::newRow("another host name, same server")
            << QStringLiteral("https://localhost:%1/final") << false;
        QTest::newRow("another port") << QStringLiteral("https://127.0.0.1:%2/final") << false;
        QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:%1/final") << false;
    }
    void redirectOnlyToTheConfiguredOrigin()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        HttpsTestServer server(m_certificates->trusted());
        HttpsTestServer other(m_certificates->trusted());
        other.answerAlways(json("{\"error\":0,\"hash\":\"stolen\"}"));
        // target is copied before replace, because replace changes the string in place. The copy
        // swaps in the real port numbers of both servers.
        const QByteArray location = QString(target)
                                        .replace(QStringLiteral("%1"), QString::number(server.port()))
                                        .replace(QStringLiteral("%2"), QString::number(other.port()))
                                        .toUtf8();
        // location is captured by value. It is declared after server and so is destroyed before
        // it, while the handler lives as long as server does.
        server.setHandler([location](const HttpsTestServer::Request &request) {
            if (request.path == "/final")
                return json("{\"error\":0,\"hash\":\"moved\"}");
            Response moved;
            moved.status = 307;
            moved.reason = "Temporary Redirect";
            moved.location = location;
            return moved;
        });
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome = login(client);
        // In every row the other server must never hear from the client, whether the redirect is
        // followed or not.
        QVERIFY(other.requests().isEmpty());
        if (followed) {
            QCOMPARE(outcome.answer.hash, QStringLiteral("moved"));
            QCOMPARE(server.requests().size(), 2);
            return;
        }
        QVERIFY(!outcome.answer.ok);
        QCOMPARE(server.requests().size(), 1);
        const QString shown = QUrl(QString::fromUtf8(location)).adjusted(QUrl::RemovePath).toDisplayString();
        QCOMPARE(outcome.answer.errMsg,
                 QStringLiteral("HTTP error: the server redirected the login to %1; it is sent to %2 only")
                     .arg(shown, server.baseUrl()));
    }

    // A reply body is at most 64 KiB: one that says or turns out to be larger
    // ends the exchange at once, and the window's loop keeps running all along.
    void replyLargerThanTheCapIsRefused_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("errMsg");
        // 64 KiB is 65536 bytes. The blank padding is valid JSON whitespace, so a 65536-byte body
        // is accepted and a 65537-byte body is refused.
        const QString tooLarge = QStringLiteral("HTTP error: the reply is larger than 64 KiB");
        const QByteArray hashReply = "{\"error\":0,\"hash\":\"h\"}";
        QTest::newRow("at the cap") << json(hashReply + QByteArray(65536 - hashReply.size(), ' '))
                                    << QString();
        QTest::newRow("one byte over")
            << json(hashReply + QByteArray(65537 - hashReply.size(), ' ')) << tooLarge;
        QTest::newRow("a 20 MB message")
            << json("{\"error\":1,\"message\":\"" + QByteArray(20 * 1024 * 1024, 'x') + "\"}") << tooLarge;
        Response endless;
        endless.endless = true;
        // This body never ends, so only the size cap can finish the exchange.
        QTest::newRow("an endless chunked body") << endless << tooLarge;
    }
    void replyLargerThanTheCapIsRefused()
    {
        QFETCH(Response, response);
        QFETCH(QString, errMsg);
        HttpsTestServer server(m_certificates->trusted());
        server.answerAlways(response);
        WebLoginClient client(settingsFor(server.baseUrl()));
        // The ticker fires every 10 ms and keeps the longest gap it sees between two ticks. A gap
        // of 2 s or more means the event loop was held while the reply was handled.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, &ticker,
                         [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticker.start(10);
        const WebLoginClient::Outcome outcome = login(client);
        ticker.stop();
        QCOMPARE(outcome.answer.errMsg, errMsg);
        QCOMPARE(outcome.answer.ok, errMsg.isEmpty());
        QVERIFY2(longestGap < 2000,
                 qPrintable(QStringLiteral("the loop stood still for %1 ms").arg(longestGap)));
        // The client has hung up: the endless writer has nobody to write to.
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // The time-out bounds the whole login, not each wait: a server that
    // trickles its reply one byte at a time is given up at the deadline.
    void tricklingReplyEndsAtTheDeadline()
    {
        HttpsTestServer server(m_certificates->trusted());
        // The reply is 25 bytes of JSON plus 40 blanks, 65 bytes in all. At 150 ms per byte that
        // takes about 9750 ms, far past the 1 s limit. Each single byte, though, arrives well
        // inside 1 s, so a limit that restarted on every read would never fire.
        Response trickle = json("{\"error\":0,\"hash\":\"late\"}" + QByteArray(40, ' '));
        trickle.trickleMs = 150;
        server.answerAlways(trickle);
        WebLoginClient client(settingsFor(server.baseUrl(), 1000));
        QElapsedTimer timer;
        timer.start();
        const WebLoginClient::Outcome outcome = login(client);
        QCOMPARE(outcome.answer.errMsg, QStringLiteral("HTTP error: no answer from the server within 1 s"));
        // The 5 s bound lies well below the roughly 9.75 s the full trickle would take.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since no widgets are involved.
QTEST_GUILESS_MAIN(TestWebLoginClient)
#include "tst_webloginclient.moc"
