// The HTTPS login exchange against a real TLS server on 127.0.0.1: the request
// as sent, every answer and failure, redirects, certificates and time-outs.

#include "HttpsTestServer.h"
#include "dialogs/WebLoginClient.h"

#include <QTcpServer>
#include <QTest>

using Response = HttpsTestServer::Response;
Q_DECLARE_METATYPE(HttpsTestServer::Response)

class TestWebLoginClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestCertificates> m_certificates;

    WebLoginSettings settingsFor(const QString &baseUrl,
                                 int timeoutMs = WebLoginSettings::DefaultTimeoutMs) const
    {
        WebLoginSettings settings;
        settings.baseUrl = baseUrl;
        settings.extraCaFile = m_certificates->caFile();
        settings.timeoutMs = timeoutMs;
        return settings;
    }

    static WebLoginClient::Outcome login(WebLoginClient &client,
                                         const QString &callsign = QStringLiteral("k1abc"),
                                         const QString &password = QStringLiteral("secret"))
    {
        std::optional<WebLoginClient::Outcome> outcome;
        client.post(callsign, password,
                    [&outcome](const WebLoginClient::Outcome &result) { outcome = result; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 15000); }();
        return outcome.value_or(WebLoginClient::Outcome());
    }

    static Response json(const QByteArray &body)
    {
        Response response;
        response.body = body;
        return response;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certificates = std::make_unique<TestCertificates>();
        QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->error()));
        QVERIFY(!m_certificates->trustedKey().isNull());
    }

    void requestAsSent()
    {
        HttpsTestServer server(m_certificates->trustedCertificate(), m_certificates->trustedKey());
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

        server.answerAlways(json("{\"error\":0,\"hash\":\"h2\"}"));
        QCOMPARE(login(client).answer.hash, QStringLiteral("h2"));
    }

    void answers_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errMsg");

        QTest::newRow("success") << json("{\"error\":0,\"hash\":\"abc\"}") << true << QString();
        QTest::newRow("server message") << json("{\"error\":3,\"message\":\"Wrong password\"}") << false
                                        << QStringLiteral("Wrong password");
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
        noReason.reason.clear();
        QTest::newRow("404 without a reason")
            << noReason << false << QStringLiteral("HTTP error: HTTP/1.1 404");
        Response serverError = json("{\"message\":\"not shown\"}");
        serverError.status = 500;
        serverError.reason = "Internal Server Error";
        QTest::newRow("500") << serverError << false
                             << QStringLiteral("HTTP error: HTTP/1.1 500 Internal Server Error");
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
        HttpsTestServer server(m_certificates->trustedCertificate(), m_certificates->trustedKey());
        server.answerAlways(response);
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(outcome.fault.isEmpty());
        QCOMPARE(outcome.answer.ok, ok);
        QCOMPARE(outcome.answer.errMsg, errMsg);
    }

    void unreadableMemberIsAFault()
    {
        HttpsTestServer server(m_certificates->trustedCertificate(), m_certificates->trustedKey());
        server.answerAlways(json("{\"error\":null}"));
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(!outcome.fault.isEmpty());
        QVERIFY(!outcome.answer.ok);
    }

    void redirectFollowed()
    {
        HttpsTestServer server(m_certificates->trustedCertificate(), m_certificates->trustedKey());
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
    void redirectRefused()
    {
        QFETCH(QByteArray, location);
        QFETCH(int, requests);
        HttpsTestServer server(m_certificates->trustedCertificate(), m_certificates->trustedKey());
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

    void untrustedCertificateGetsNoPassword()
    {
        HttpsTestServer server(m_certificates->untrustedCertificate(), m_certificates->untrustedKey());
        server.answerAlways(json("{\"error\":0,\"hash\":\"stolen\"}"));
        WebLoginClient client(settingsFor(server.baseUrl()));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(!outcome.answer.ok);
        QVERIFY2(outcome.answer.errMsg.startsWith(QStringLiteral("HTTP error: ")),
                 qPrintable(outcome.answer.errMsg));
        QVERIFY(server.requests().isEmpty());
    }

    void wrongHostNameRefused()
    {
        HttpsTestServer server(m_certificates->trustedCertificate(), m_certificates->trustedKey());
        server.answerAlways(json("{\"error\":0,\"hash\":\"h\"}"));
        WebLoginClient client(
            settingsFor(server.baseUrl().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"))));
        const WebLoginClient::Outcome outcome = login(client);
        QVERIFY(!outcome.answer.ok);
        QVERIFY(server.requests().isEmpty());
    }

    void silentServerTimesOut()
    {
        HttpsTestServer server(m_certificates->trustedCertificate(), m_certificates->trustedKey());
        Response silent;
        silent.silent = true;
        server.answerAlways(silent);
        WebLoginClient client(settingsFor(server.baseUrl(), 500));
        QElapsedTimer timer;
        timer.start();
        const WebLoginClient::Outcome outcome = login(client);
        QCOMPARE(outcome.answer.errMsg, QStringLiteral("HTTP error: no answer from the server within 0.5 s"));
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(server.requests().size(), 1);
    }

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
        QVERIFY(outcome.answer.errMsg.size() > QStringLiteral("HTTP error: ").size());
    }

    void oneExchangeAtATime()
    {
        HttpsTestServer server(m_certificates->trustedCertificate(), m_certificates->trustedKey());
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
};

QTEST_GUILESS_MAIN(TestWebLoginClient)
#include "tst_webloginclient.moc"
