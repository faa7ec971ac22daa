// The line protocol on a scripted device: exact request bytes, and how each
// kind of reply line becomes an outcome code or an error.

#include "support/ScriptedDevice.h"
#include "upload/LiveProtocol.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <algorithm>

// These declarations let QTest::addColumn and QFETCH carry these types.
Q_DECLARE_METATYPE(ContactRecord)
Q_DECLARE_METATYPE(LiveOutcome::Result)

namespace {

// Appears verbatim as the "version" member of every login line.
const QString Caption = QStringLiteral("Corvela Client v3.2");
// The message for NO_RESPONSE outcomes, and also for a login that cannot be sent at all
// (noOpenConnectionIsSendFail).
const QString NoResponseText = QStringLiteral("Login: Can't receive response from live server");
// Kept short so rows that wait for a line that never comes end quickly. The slow-server rows
// derive their pauses from it.
constexpr int ShortReadTimeoutMs = 150;

// A real TCP connection on loopback: the client end and the server's end.
struct LoopbackConnection
{
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket *peer = nullptr;

    bool open()
    {
        // Port 0 lets the system pick a free port, which serverPort() then reports.
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Waits up to 2 s for each side. Any failure leaves open() false, and the test stops at
        // QVERIFY.
        if (!client.waitForConnected(2000) || !server.waitForNewConnection(2000))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
};

// A live server on its own thread that answers the first request line with
// `reply`, `chunk` bytes at a time, `pauseMs` apart.
class SlowReplyServer : public QThread
{
public:
    SlowReplyServer(QByteArray reply, int chunk, int pauseMs)
        : m_reply(std::move(reply))
        , m_chunk(chunk)
        , m_pauseMs(pauseMs)
    {
        // Listening in the constructor makes port() valid before start(). moveToThread then hands
        // the server to the thread that run() blocks in.
        m_server.listen(QHostAddress::LocalHost, 0);
        m_server.moveToThread(this);
    }
    // Waiting here keeps the QThread from being destroyed while run() still uses m_server.
    ~SlowReplyServer() override { wait(); }
    quint16 port() const { return m_server.serverPort(); }

protected:
    void run() override
    {
        if (!m_server.waitForNewConnection(5000))
            return;
        std::unique_ptr<QTcpSocket> peer(m_server.nextPendingConnection());
        // The empty body is deliberate. The loop ends once a whole request line is buffered or 5 s
        // pass with no bytes.
        while (!peer->canReadLine() && peer->waitForReadyRead(5000)) {
        }
        // Chunks of m_chunk bytes, with a pause before every chunk but the first. A 19-byte reply
        // with chunk 10 is written as 10 bytes, one pause, then 9 bytes.
        for (qsizetype at = 0; at < m_reply.size(); at += m_chunk) {
            if (at > 0)
                QThread::msleep(ulong(m_pauseMs));
            peer->write(m_reply.mid(at, m_chunk));
            peer->waitForBytesWritten(1000);
        }
        peer->waitForReadyRead(2000); // until the client goes
    }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    int m_chunk;
    int m_pauseMs;
};

// Only seven members are set, so RSTRecv, EXCRecv, grid and operatorCall stay empty and are left
// out of the written line.
ContactRecord exampleContact()
{
    ContactRecord qso;
    qso.from = QStringLiteral("K1ABC");
    qso.to = QStringLiteral("W9XYZ");
    qso.datetime = QStringLiteral("2024-03-09 14:05:00");
    qso.mode = QStringLiteral("CW");
    qso.frequency = QStringLiteral("14025");
    qso.RSTSent = QStringLiteral("599");
    qso.EXCSent = QStringLiteral("001");
    return qso;
}

// Returns a line with exactly bytesBeforeLf bytes before its LF, the CR included. The object is 19
// bytes, so for 16384 it adds 16364 blanks: 19 + 16364 + 1 (CR) = 16384.
QByteArray paddedLoginOk(int bytesBeforeLf)
{
    QByteArray line = "{\"type\":\"login_ok\"}";
    line += QByteArray(bytesBeforeLf - line.size() - 1, ' ');
    return line + "\r\n";
}

} // namespace

class TestLiveProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginLineBytes()
    {
        // The scripted reply must be there so the call returns accepted; only the written bytes
        // are under test.
        ScriptedDevice device("{\"type\":\"login_ok\"}\n");
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        QVERIFY(protocol.ServerLoginJson(QStringLiteral("a\"b\\c/d")).accepted());
        // The password's quote and backslash are escaped but its slash is not. Members come in the
        // order type, password, client, version, and the line ends in CRLF.
        QCOMPARE(device.written(),
                 QByteArray("{\"type\":\"login\",\"password\":\"a\\\"b\\\\c/d\","
                            "\"client\":\"CorvelaClient\",\"version\":\"Corvela Client v3.2\"}\r\n"));
    }

    // from, to, datetime, mode and frequency are written even when empty, which gives six members
    // with type. The other members appear only when set, in the order RSTRecv, EXCRecv, RSTSent,
    // EXCSent, grid, operator. operatorCall is written under the key "operator".
    void qsoLineBytes_data()
    {
        QTest::addColumn<ContactRecord>("qso");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("example")
            << exampleContact()
            << QByteArray("{\"type\":\"qso\",\"from\":\"K1ABC\",\"to\":\"W9XYZ\","
                          "\"datetime\":\"2024-03-09 14:05:00\",\"mode\":\"CW\","
                          "\"frequency\":\"14025\",\"RSTSent\":\"599\",\"EXCSent\":\"001\"}\r\n");
        QTest::newRow("all empty: six members")
            << ContactRecord()
            << QByteArray("{\"type\":\"qso\",\"from\":\"\",\"to\":\"\",\"datetime\":\"\","
                          "\"mode\":\"\",\"frequency\":\"\"}\r\n");
        ContactRecord all;
        all.from = QStringLiteral("K1ABC/P");
        all.to = QStringLiteral("F5\u00e9");
        all.datetime = QStringLiteral("d");
        all.mode = QStringLiteral("a\tb");
        all.frequency = QStringLiteral("7.1");
        all.RSTRecv = QStringLiteral("\x01");
        all.EXCRecv = QStringLiteral("\"q\"");
        all.RSTSent = QStringLiteral("\\");
        all.EXCSent = QStringLiteral("\x1f");
        all.grid = QStringLiteral("\b\f\n\r");
        all.operatorCall = QStringLiteral("OP");
        QTest::newRow("every member, received pair first")
            << all
            << QByteArray("{\"type\":\"qso\",\"from\":\"K1ABC/P\",\"to\":\"F5\xC3\xA9\",\"datetime\":\"d\","
                          "\"mode\":\"a\\tb\",\"frequency\":\"7.1\",\"RSTRecv\":\"\\u0001\",\"EXCRecv\":"
                          "\"\\\"q\\\"\","
                          "\"RSTSent\":\"\\\\\",\"EXCSent\":\"\\u001f\",\"grid\":\"\\b\\f\\n\\r\","
                          "\"operator\":\"OP\"}\r\n");
    }

    void qsoLineBytes()
    {
        QFETCH(ContactRecord, qso);
        QFETCH(QByteArray, line);
        // A qso_ok reply makes the call succeed, so only the line written to the device decides
        // the row.
        ScriptedDevice device("{\"type\":\"qso_ok\"}\n");
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        QVERIFY(protocol.SendQsoJson(qso).accepted());
        QCOMPARE(device.written(), line);
    }

    void loginReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The rows give the reading rules. Members other than type are ignored, and only the first
        // "type" key counts. The key and its value match case-sensitively. A reply type that
        // belongs to the other request gives WRONG_REPLY, and a valid JSON scalar gives
        // UNEXPECTED.
        const QString unexpected = QStringLiteral("Unexpected server response");
        QTest::newRow("login_ok") << QByteArray("{\"type\":\"login_ok\"}\n") << true << QString()
                                  << QString();
        QTest::newRow("extra members ignored")
            << QByteArray("{\"user\":{\"id\":[1]},\"type\":\"login_ok\",\"n\":null}\n") << true << QString()
            << QString();
        QTest::newRow("server error")
            << QByteArray("{\"type\":\"error\",\"code\":\"AUTH_FAILED\",\"message\":\"Bad hash\"}\r\n")
            << false << QStringLiteral("AUTH_FAILED") << QStringLiteral("Bad hash");
        QTest::newRow("error without code and message")
            << QByteArray("{\"type\":\"error\"}\n") << false << QString() << QString();
        QTest::newRow("first key wins")
            << QByteArray("{\"type\":\"login_ok\",\"type\":\"error\"}\n") << true << QString() << QString();
        QTest::newRow("LOGIN_OK is unexpected")
            << QByteArray("{\"type\":\"LOGIN_OK\"}\n") << false << QStringLiteral("UNEXPECTED") << unexpected;
        QTest::newRow("Type key is not type")
            << QByteArray("{\"Type\":\"login_ok\"}\n") << false << QStringLiteral("UNEXPECTED") << unexpected;
        QTest::newRow("qso_ok belongs to a qso")
            << QByteArray("{\"type\":\"qso_ok\"}\n") << false << QStringLiteral("WRONG_REPLY")
            << QStringLiteral("The server's reply belongs to another request");
        QTest::newRow("a scalar has no type")
            << QByteArray("42\n") << false << QStringLiteral("UNEXPECTED") << unexpected;
        // A number as code or message is turned into its text: 401 becomes "401" and 1.5 becomes
        // "1.5".
        QTest::newRow("code as number") << QByteArray("{\"type\":\"error\",\"code\":401,\"message\":1.5}\n")
                                        << false << QStringLiteral("401") << QStringLiteral("1.5");
        // Blanks alone parse as invalid JSON (BAD_JSON). A line that is empty, or empty once its
        // CRs are dropped, counts as no response at all.
        QTest::newRow("spaces only") << QByteArray("   \t \n") << false << QStringLiteral("BAD_JSON")
                                     << QStringLiteral("Invalid JSON from server");
        QTest::newRow("empty line") << QByteArray("\n") << false << QStringLiteral("NO_RESPONSE")
                                    << NoResponseText;
        QTest::newRow("CR only") << QByteArray("\r\r\r\n") << false << QStringLiteral("NO_RESPONSE")
                                 << NoResponseText;
        // Every CR in the line is dropped before parsing, inside keys and strings too, so "X\r1"
        // reads as code "X1".
        QTest::newRow("CR anywhere ignored") << QByteArray("{\"ty\rpe\":\"er\rror\",\r\"code\":\"X\r1\"}\r\n")
                                             << false << QStringLiteral("X1") << QString();
        QTest::newRow("non-ASCII bytes")
            << QByteArray("{\"type\":\"error\",\"code\":\"E\",\"message\":\"caf\xC3\xA9!\"}\n") << false
            << QStringLiteral("E") << QStringLiteral("caf\uFFFD\uFFFD!");
        // 16384 bytes before the LF is the longest reply still read. One byte more gives
        // NO_RESPONSE, as does a line whose LF never comes or no bytes at all.
        QTest::newRow("16384 bytes before LF") << paddedLoginOk(16384) << true << QString() << QString();
        QTest::newRow("16385 bytes before LF")
            << paddedLoginOk(16385) << false << QStringLiteral("NO_RESPONSE") << NoResponseText;
        QTest::newRow("no LF in time") << QByteArray("{\"type\":\"login_ok\"}") << false
                                       << QStringLiteral("NO_RESPONSE") << NoResponseText;
        QTest::newRow("nothing") << QByteArray() << false << QStringLiteral("NO_RESPONSE") << NoResponseText;
    }

    void loginReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, result);
        QFETCH(QString, code);
        QFETCH(QString, message);
        ScriptedDevice device(reply);
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        // The password "h" is arbitrary; only the outcome is compared.
        const LiveOutcome outcome = protocol.ServerLoginJson(QStringLiteral("h"));
        QCOMPARE(outcome.accepted(), result);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.message, message);
    }

    void qsoReplies_data()
    {
        using Result = LiveOutcome::Result;
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("qso_ok") << QByteArray("{\"type\":\"qso_ok\",\"id\":7}\n") << Result::Accepted
                                << QString() << QString();
        QTest::newRow("refused") << QByteArray(
                                        "{\"type\":\"error\",\"code\":\"DUP\",\"message\":\"Duplicate\"}\n")
                                 << Result::Refused << QStringLiteral("DUP") << QStringLiteral("Duplicate");
        QTest::newRow("unexpected") << QByteArray("{\"type\":\"QSO_OK\"}\n") << Result::Refused
                                    << QStringLiteral("UNEXPECTED")
                                    << QStringLiteral("Unexpected server response");
        QTest::newRow("login_ok belongs to a login")
            << QByteArray("{\"type\":\"login_ok\"}\n") << Result::Failed << QStringLiteral("WRONG_REPLY")
            << QStringLiteral("The server's reply belongs to another request");
        QTest::newRow("no response") << QByteArray("\r\n") << Result::Failed << QStringLiteral("NO_RESPONSE")
                                     << NoResponseText;
        QTest::newRow("bad json") << QByteArray(" \n") << Result::Failed << QStringLiteral("BAD_JSON")
                                  << QStringLiteral("Invalid JSON from server");
    }

    void qsoReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(LiveOutcome::Result, result);
        QFETCH(QString, code);
        QFETCH(QString, message);
        ScriptedDevice device(reply);
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        const LiveOutcome outcome = protocol.SendQsoJson(exampleContact());
        QCOMPARE(outcome.result, result);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.message, message);
    }

    // What the server sent before the request is no reply to it: a second
    // acknowledgement, a notice, half a line.
    void unaskedLinesAreDiscarded_data()
    {
        QTest::addColumn<QByteArray>("unasked");
        QTest::addColumn<int>("lines");
        // lines counts what came before the real reply. A trailing piece without an LF counts as
        // one, so the last row has two whole lines and half a line, giving 3.
        QTest::newRow("nothing") << QByteArray() << 0;
        QTest::newRow("a second qso_ok") << QByteArray("{\"type\":\"qso_ok\"}\r\n") << 1;
        QTest::newRow("notice, acknowledgement, half a line")
            << QByteArray("{\"type\":\"notice\"}\n{\"type\":\"login_ok\"}\n{\"type\":\"qso") << 3;
    }

    void unaskedLinesAreDiscarded()
    {
        QFETCH(QByteArray, unasked);
        QFETCH(int, lines);
        const QByteArray refused = "{\"type\":\"error\",\"code\":\"DUP\",\"message\":\"Duplicate\"}\n";
        // The second argument holds bytes already waiting before the request is written. The reply
        // after them still decides the outcome, so the unasked login_ok never accepts the login.
        ScriptedDevice qsoDevice(refused, unasked);
        LiveProtocol qso(qsoDevice, Caption, ShortReadTimeoutMs);
        const LiveOutcome qsoOutcome = qso.SendQsoJson(exampleContact());
        QCOMPARE(qsoOutcome.result, LiveOutcome::Result::Refused);
        QCOMPARE(qsoOutcome.code, QStringLiteral("DUP"));
        QCOMPARE(qsoOutcome.unaskedLines, lines);

        // The same unasked bytes and refusal go to a login, which discards and counts them the
        // same way.
        ScriptedDevice loginDevice(refused, unasked);
        LiveProtocol login(loginDevice, Caption, ShortReadTimeoutMs);
        const LiveOutcome loginOutcome = login.ServerLoginJson(QStringLiteral("h"));
        QCOMPARE(loginOutcome.result, LiveOutcome::Result::Refused);
        QCOMPARE(loginOutcome.unaskedLines, lines);
    }

    void repliesThatRaise_data()
    {
        // These replies make the protocol throw JsonError instead of returning an outcome: a
        // top-level array, a cut-off object, a null type, a non-scalar code or message, 5000
        // nested brackets, or bytes that are no JSON.
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("array") << QByteArray("[{\"type\":\"login_ok\"}]\n");
        QTest::newRow("cut off object") << QByteArray("{\"type\":\"qso_\n");
        QTest::newRow("null type") << QByteArray("{\"type\":null}\n");
        QTest::newRow("object code") << QByteArray("{\"type\":\"error\",\"code\":{}}\n");
        QTest::newRow("array message") << QByteArray("{\"type\":\"error\",\"code\":\"X\",\"message\":[]}\n");
        QTest::newRow("deep nesting") << QByteArray(5000, '[') + "\n";
        // The explicit size 8 keeps the NUL in the third byte. Without it the literal would end
        // there, leaving 2 bytes.
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01{\x80}\n", 8);
    }

    void repliesThatRaise()
    {
        QFETCH(QByteArray, reply);
        ScriptedDevice loginDevice(reply);
        LiveProtocol login(loginDevice, Caption, ShortReadTimeoutMs);
        QVERIFY_THROWS_EXCEPTION(JsonError, login.ServerLoginJson(QStringLiteral("h")));
        // No bytes left after the throw shows that the bad line was consumed, so it cannot be read
        // as the reply to a later request.
        QCOMPARE(loginDevice.bytesAvailable(), 0);
        ScriptedDevice qsoDevice(reply);
        LiveProtocol qso(qsoDevice, Caption, ShortReadTimeoutMs);
        QVERIFY_THROWS_EXCEPTION(JsonError, qso.SendQsoJson(exampleContact()));
    }

    void nextLineStaysForTheNextReply()
    {
        // No reply is scripted, so the reads below see only the lines already waiting.
        ScriptedDevice device({}, "{\"type\":\"login_ok\"}\n{\"type\":\"qso_ok\"}\r\n");
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        // Each call returns one line without its CR or LF and leaves the rest buffered. Once
        // nothing is left within the read time-out, it returns nullopt.
        QCOMPARE(protocol.ReadJsonLine(), QStringLiteral("{\"type\":\"login_ok\"}"));
        QCOMPARE(protocol.ReadJsonLine(), QStringLiteral("{\"type\":\"qso_ok\"}"));
        QCOMPARE(protocol.ReadJsonLine(), std::nullopt);
    }

    void connectedTestOnASocket()
    {
        LoopbackConnection connection;
        QVERIFY(connection.open());
        QTcpSocket &client = connection.client;
        QTcpSocket *peer = connection.peer;
        // ReadJsonLine and connectionOpen work on a QTcpSocket just as on the scripted device.
        LiveProtocol protocol(client, Caption, ShortReadTimeoutMs);
        QVERIFY(protocol.connectionOpen());

        // The check takes in what arrived and keeps it for the next reply.
        peer->write("{\"type\":\"qso_ok\"}\n");
        QVERIFY(peer->waitForBytesWritten(2000));
        QDeadlineTimer deadline(2000);
        // Nothing else here reads from the socket, so bytes can only show up through
        // connectionOpen. They must still be there for ReadJsonLine below.
        while (client.bytesAvailable() == 0 && !deadline.hasExpired())
            QVERIFY(protocol.connectionOpen());
        QCOMPARE(protocol.ReadJsonLine(), QStringLiteral("{\"type\":\"qso_ok\"}"));

        // A close by the server is found by the check alone, without waiting.
        peer->disconnectFromHost();
        deadline.setRemainingTime(2000);
        // Spins until the check reports the close or 2 s pass. The QVERIFY then fails if the close
        // was never seen.
        while (protocol.connectionOpen() && !deadline.hasExpired()) {
        }
        QVERIFY(!protocol.connectionOpen());
    }

    void replyReceivedBeforeACloseIsRead()
    {
        LoopbackConnection connection;
        QVERIFY(connection.open());
        QTcpSocket &client = connection.client;
        QTcpSocket *peer = connection.peer;
        peer->write("{\"type\":\"qso_ok\"}\r\n");
        peer->disconnectFromHost();
        // QTRY_COMPARE processes events until the client has seen the close. Only then is the
        // protocol built on the closed socket.
        QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);

        LiveProtocol protocol(client, Caption, ShortReadTimeoutMs);
        // Bytes received before the close are still read as a reply. After them there is nothing
        // more, so the next read gives nullopt.
        QCOMPARE(protocol.ReadJsonLine(), QStringLiteral("{\"type\":\"qso_ok\"}"));
        QCOMPARE(protocol.ReadJsonLine(), std::nullopt);
    }

    // The read time-out bounds each wait for more bytes, and the reply cap
    // the whole line: a reply that keeps coming is read until the cap.
    void readTimeOutBoundsEachWait_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("capMs");
        QTest::addColumn<bool>("read");
        // pause is 50 ms, a third of the read time-out. In the first row, 19 single bytes with 18
        // pauses take about 900 ms, six time-outs, yet every wait is short. The second row sends
        // 10 + 9 bytes with one 450 ms pause, more than one time-out. The third row repeats the
        // first trickle under a 450 ms cap.
        const int pause = ShortReadTimeoutMs / 3;
        QTest::newRow("a byte at a time, 6 x the time-out in all") << 1 << pause << 30000 << true;
        QTest::newRow("one pause beyond the time-out") << 10 << ShortReadTimeoutMs * 3 << 30000 << false;
        QTest::newRow("a byte at a time beyond the cap") << 1 << pause << 3 * ShortReadTimeoutMs << false;
    }
    void readTimeOutBoundsEachWait()
    {
        QFETCH(int, chunk);
        QFETCH(int, pauseMs);
        QFETCH(int, capMs);
        QFETCH(bool, read);
        const QByteArray reply = "{\"type\":\"qso_ok\"}\r\n"; // 19 bytes
        SlowReplyServer server(reply, chunk, pauseMs);
        server.start();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(2000));

        // The fourth argument is the reply cap for the whole line. The other tests leave it at its
        // default.
        LiveProtocol protocol(client, Caption, ShortReadTimeoutMs, capMs);
        QElapsedTimer took;
        took.start();
        const LiveOutcome outcome = protocol.SendQsoJson(exampleContact());
        QCOMPARE(outcome.accepted(), read);
        if (read) {
            // More than 450 ms proves the read went on across several time-outs rather than
            // finishing in one wait.
            QVERIFY(took.elapsed() > 3 * ShortReadTimeoutMs);
        } else {
            QCOMPARE(outcome.code, QStringLiteral("NO_RESPONSE"));
        }
        // Aborting ends the server thread's last waitForReadyRead, so its destructor's wait()
        // returns at once.
        client.abort();
    }

    void noOpenConnectionIsSendFail()
    {
        ScriptedDevice device("{\"type\":\"login_ok\"}\n");
        // A closed device makes both requests fail before any byte is written.
        device.close();
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        const LiveOutcome login = protocol.ServerLoginJson(QStringLiteral("h"));
        QCOMPARE(login.result, LiveOutcome::Result::Failed);
        QCOMPARE(login.code, QStringLiteral("SEND_FAIL"));
        // The login failure carries NoResponseText, while the contact failure below has its own
        // text.
        QCOMPARE(login.message, NoResponseText);
        const LiveOutcome qso = protocol.SendQsoJson(exampleContact());
        QCOMPARE(qso.result, LiveOutcome::Result::Failed);
        QCOMPARE(qso.code, QStringLiteral("SEND_FAIL"));
        QCOMPARE(qso.message, QStringLiteral("Failed to send JSON"));
        QVERIFY(device.written().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLiveProtocol)
#include "tst_liveprotocol.moc"
