// The local server as the client meets it: JSON lines on the live port, its
// fault options, and the web login API over HTTPS trusted through its own CA.

#include "support/LocalServerProcess.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// The account every test logs in with; initTestCase gives it a password, and its hash is read from
// the server's start output.
const QString Account = QStringLiteral("DEMO1");
// One complete contact request whose fields the tests expect back in the stored row and in the
// printed QSO line.
const QByteArray ContactLine =
    R"({"type":"qso","from":"K1ABC","to":"W9XYZ","datetime":"2024-03-09 14:05:00",)"
    R"("mode":"CW","frequency":"14025","RSTSent":"599","EXCSent":"001"})";

// A connection to the live port that writes lines and reads reply lines.
class LineClient
{
public:
    explicit LineClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // Blocks up to 5 s; a failed connect shows up later as an empty reply rather than here.
        m_socket.waitForConnected(5000);
    }

    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // Flush hands the bytes to the OS at once instead of leaving them until the event loop
        // next runs.
        m_socket.flush();
    }

    // The next reply line as a JSON object; empty when none came in time.
    QJsonObject readReply(int timeoutMs = 5000)
    {
        // Also stops when the connection leaves ConnectedState, so a server-side close does not
        // cost the full timeout.
        TestSupport::waitUntil(
            [this] { return m_socket.canReadLine() || m_socket.state() != QAbstractSocket::ConnectedState; },
            timeoutMs);
        if (!m_socket.canReadLine())
            return {};
        const QByteArray line = m_socket.readLine();
        // A line without its newline, or text that is not a JSON object, gives an empty object,
        // which replyKind turns into an empty string.
        return line.endsWith('\n') ? QJsonDocument::fromJson(line).object() : QJsonObject();
    }

    QJsonObject request(const QByteArray &line)
    {
        // Sent with CR LF here, while contactIsStoredPrintedAndAcknowledged ends lines with a bare
        // LF, so both line ends are exercised.
        write(line + "\r\n");
        return readReply();
    }

    bool waitForClosedByServer()
    {
        // Checks the state first, so a socket the server already closed counts as closed without
        // waiting.
        return m_socket.state() == QAbstractSocket::UnconnectedState || m_socket.waitForDisconnected(5000);
    }

private:
    QTcpSocket m_socket;
};

QByteArray loginLine(const QString &hash)
{
    // Compact output keeps the request on one line, since the server reads the live port line by
    // line.
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("login")},
                                     {QStringLiteral("password"), hash},
                                     {QStringLiteral("client"), QStringLiteral("CorvelaClient")}})
        .toJson(QJsonDocument::Compact);
}

QString replyKind(const QJsonObject &reply)
{
    const QString type = reply.value(QStringLiteral("type")).toString();
    // Error replies reduce to their code, so one string compares success types such as "login_ok"
    // and codes such as "AUTH_FAILED" alike.
    return type == QLatin1String("error") ? reply.value(QStringLiteral("code")).toString() : type;
}

} // namespace

class TestLocalServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // One server for the whole class with two accounts; the second password holds a space and
        // form-encoding characters for webLogin.
        m_server = std::make_unique<LocalServerProcess>(
            QStringList{QStringLiteral("--account"), Account + QStringLiteral(":demo-password"),
                        QStringLiteral("--account"), QStringLiteral("web1:p@ss word+&%é")});
        QVERIFY2(m_server->ready(), qPrintable(m_server->output()));
        QVERIFY(!m_server->hashOf(Account).isEmpty());
        QVERIFY(QFile::exists(m_server->caPath()));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Adds the server's own CA to the default trust, so HTTPS requests can verify its
        // certificate.
        tls.addCaCertificates(QSslCertificate::fromPath(m_server->caPath()));
        m_tls = tls;
    }

    // A SIGTERM that ends the shared server with exit code 0 is itself one of the checks.
    void cleanupTestCase() { QCOMPARE(m_server->terminate(), 0); }

    void answersEachRequestLine_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<QString>("lastReply");
        // "LOGIN" is a marker that answersEachRequestLine replaces with a login carrying the real
        // hash, known only once the server has started.
        QTest::newRow("login with the account's hash") << QByteArrayList{"LOGIN"} << "login_ok";
        QTest::newRow("login with an unknown hash")
            << QByteArrayList{loginLine(QStringLiteral("feed"))} << "AUTH_FAILED";
        QTest::newRow("contact before login") << QByteArrayList{ContactLine} << "NOT_LOGGED_IN";
        // A failed login after a good one on the same connection is expected to leave it logged
        // out.
        QTest::newRow("contact after a failed login")
            << QByteArrayList{"LOGIN", loginLine(QStringLiteral("feed")), ContactLine} << "NOT_LOGGED_IN";
        QTest::newRow("not JSON") << QByteArrayList{"hello"} << "BAD_REQUEST";
        QTest::newRow("JSON array") << QByteArrayList{"[1,2]"} << "BAD_REQUEST";
        QTest::newRow("unknown type") << QByteArrayList{R"({"type":"logout"})"} << "BAD_REQUEST";
        // A missing frequency here, and a number instead of a string in the next row, are both
        // refused even after login.
        QTest::newRow("contact without frequency")
            << QByteArrayList{"LOGIN", R"({"type":"qso","from":"A","to":"B","datetime":"","mode":"CW"})"}
            << "BAD_REQUEST";
        QTest::newRow("contact with a number")
            << QByteArrayList{"LOGIN",
                              R"({"type":"qso","from":"A","to":"B","datetime":"","mode":"CW","frequency":7})"}
            << "BAD_REQUEST";
    }

    void answersEachRequestLine()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(QString, lastReply);
        LineClient client(m_server->livePort());
        QString kind;
        // Only the reply to the last line is compared; the earlier lines set up the connection's
        // state.
        for (const QByteArray &line : lines)
            kind = replyKind(client.request(line == "LOGIN" ? loginLine(m_server->hashOf(Account)) : line));
        QCOMPARE(kind, lastReply);
    }

    void contactIsStoredPrintedAndAcknowledged()
    {
        // The server is shared with the other test functions, so the stored count is compared with
        // its value before this test.
        const qsizetype before = m_server->contacts().size();
        LineClient client(m_server->livePort());
        // Both requests go in one write, so the server must split two lines from one read and
        // answer them in order.
        client.write(loginLine(m_server->hashOf(Account)) + '\n' + ContactLine + '\n');
        QCOMPARE(replyKind(client.readReply()), QStringLiteral("login_ok"));
        QCOMPARE(replyKind(client.readReply()), QStringLiteral("qso_ok"));
        // The server prints each stored contact; waiting for that line replaces a fixed sleep.
        QVERIFY(m_server->waitForOutput(QStringLiteral("QSO K1ABC x W9XYZ 2024-03-09 14:05:00 14025 CW")));
        const QList<Database::Row> contacts = m_server->contacts();
        QCOMPARE(contacts.size(), before + 1);
        const Database::Row &row = contacts.last();
        QCOMPARE(row.value(QStringLiteral("account")).toString(), Account);
        QCOMPARE(row.value(QStringLiteral("RSTSent")).toString(), QStringLiteral("599"));
        QCOMPARE(row.value(QStringLiteral("EXCSent")).toString(), QStringLiteral("001"));
        // The request carried no grid, so the stored grid is expected to be empty.
        QCOMPARE(row.value(QStringLiteral("grid")).toString(), QString());
    }

    void faultOptionsRefuseCloseDelayAndFailOnce()
    {
        // A server of its own, so its fault options leave the shared server untouched.
        LocalServerProcess server(
            {QStringLiteral("--account"), Account + QStringLiteral(":pw"), QStringLiteral("--refuse-every"),
             QStringLiteral("2:DUPE"), QStringLiteral("--close-after"), QStringLiteral("3"),
             QStringLiteral("--delay-ms"), QStringLiteral("150"), QStringLiteral("--auth-failed-once")});
        QVERIFY2(server.ready(), qPrintable(server.output()));
        LineClient client(server.livePort());
        // With --auth-failed-once, the first login fails even with the right hash.
        QCOMPARE(replyKind(client.request(loginLine(server.hashOf(Account)))), QStringLiteral("AUTH_FAILED"));
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(replyKind(client.request(loginLine(server.hashOf(Account)))), QStringLiteral("login_ok"));
        // Allows 10 ms under the 150 ms reply delay for timer granularity.
        QVERIFY(elapsed.elapsed() >= 140);
        QStringList replies;
        for (int i = 0; i < 3; ++i)
            replies << replyKind(client.request(ContactLine));
        // With --refuse-every 2:DUPE, the second contact gets DUPE; with --close-after 3, the
        // server then closes the connection after the third reply.
        QCOMPARE(replies,
                 (QStringList{QStringLiteral("qso_ok"), QStringLiteral("DUPE"), QStringLiteral("qso_ok")}));
        QVERIFY(client.waitForClosedByServer());
        // Only the two accepted contacts are stored; the refused one is not.
        QCOMPARE(server.contacts().size(), 2);
        QCOMPARE(server.terminate(), 0);
    }

    void refusesOneWorkedCallsignEachTime()
    {
        LocalServerProcess server({QStringLiteral("--account"), Account + QStringLiteral(":pw"),
                                   QStringLiteral("--refuse-call"), QStringLiteral("w9xyz:DUPE")});
        QVERIFY2(server.ready(), qPrintable(server.output()));
        LineClient client(server.livePort());
        QCOMPARE(replyKind(client.request(loginLine(server.hashOf(Account)))), QStringLiteral("login_ok"));
        // A contact to another callsign shows that only the named one is refused, and that it is
        // refused every time rather than once.
        QByteArray otherContact = ContactLine;
        otherContact.replace("W9XYZ", "W9XYA");
        QStringList replies;
        for (const QByteArray &line : {ContactLine, otherContact, ContactLine})
            replies << replyKind(client.request(line));
        QCOMPARE(replies,
                 (QStringList{QStringLiteral("DUPE"), QStringLiteral("qso_ok"), QStringLiteral("DUPE")}));
        QCOMPARE(server.contacts().size(), 1);
        QCOMPARE(server.terminate(), 0);
    }

    void webLogin_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hashOf");
        // The lower-case callsign with surrounding spaces must still match DEMO1; the hashOf
        // column names the account whose hash the reply must carry.
        QTest::newRow("right password, callsign in lower case with spaces") << "localhost"
                                                                            << " demo1 "
                                                                            << "demo-password" << Account;
        QTest::newRow("password with form characters, by address") << "127.0.0.1"
                                                                   << "WEB1"
                                                                   << "p@ss word+&%é"
                                                                   << "WEB1";
        // A null hashOf marks a row whose login must fail.
        QTest::newRow("wrong password") << "localhost" << Account << "demo-passwor" << QString();
        QTest::newRow("unknown callsign") << "localhost"
                                          << "N0NE"
                                          << "demo-password" << QString();
        QTest::newRow("empty callsign") << "localhost"
                                        << ""
                                        << "demo-password" << QString();
    }

    void webLogin()
    {
        QFETCH(QString, host);
        QFETCH(QString, callsign);
        QFETCH(QString, password);
        QFETCH(QString, hashOf);
        // Form encoding: percent-encode every reserved byte, then write spaces as +; for example,
        // "p@ss word" becomes "p%40ss+word".
        auto encode = [](const QString &text) { return QUrl::toPercentEncoding(text).replace("%20", "+"); };
        QNetworkRequest request = httpsRequest(host, QStringLiteral("/api/login.json"));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        const std::unique_ptr<QNetworkReply> reply(
            m_network.post(request, "callsign=" + encode(callsign) + "&password=" + encode(password)));
        const QByteArray body = finish(reply.get());
        // Failed logins also arrive without a transport error; the outcome is read from the JSON
        // body.
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        if (hashOf.isEmpty()) {
            QCOMPARE(answer.value(QStringLiteral("error")).toInt(), 1);
            QCOMPARE(answer.value(QStringLiteral("message")).toString(),
                     QStringLiteral("Invalid callsign or password."));
        } else {
            // The default of -1 makes a missing error key fail the comparison instead of reading
            // as 0.
            QCOMPARE(answer.value(QStringLiteral("error")).toInt(-1), 0);
            QCOMPARE(answer.value(QStringLiteral("hash")).toString(), m_server->hashOf(hashOf));
        }
    }

    void webPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("account") << "/account" << 200;
        QTest::newRow("recover account") << "/recover-account" << 200;
        // A GET on the login API must give 405, and like every row here it still expects an HTML
        // page body.
        QTest::newRow("login needs POST") << "/api/login.json" << 405;
        QTest::newRow("unknown path") << "/api/other.json" << 404;
    }

    void webPages()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        const std::unique_ptr<QNetworkReply> reply(
            m_network.get(httpsRequest(QStringLiteral("localhost"), path)));
        const QByteArray body = finish(reply.get());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QVERIFY(body.startsWith("<!DOCTYPE html>"));
    }

private:
    QNetworkRequest httpsRequest(const QString &host, const QString &path) const
    {
        QNetworkRequest request(
            QUrl(QStringLiteral("https://%1:%2%3").arg(host).arg(m_server->webPort()).arg(path)));
        request.setSslConfiguration(m_tls);
        return request;
    }

    static QByteArray finish(QNetworkReply *reply)
    {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The reply may finish before the spy connects; checking isFinished first avoids waiting
        // 10 s for a signal already sent. A timeout gives an empty body.
        if (!reply->isFinished() && !finished.wait(10000))
            return {};
        return reply->readAll();
    }

    // Created in initTestCase and shared by every test function; the fault tests start servers of
    // their own.
    std::unique_ptr<LocalServerProcess> m_server;
    QNetworkAccessManager m_network;
    QSslConfiguration m_tls;
};

// Only sockets and the network are used, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
