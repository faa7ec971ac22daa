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

Q_DECLARE_METATYPE(ContactRecord)

namespace {

const QString Caption = QStringLiteral("Corvela Client v3.2");
const QString NoResponseText = QStringLiteral("Login: Can't receive response from live server");
constexpr int ShortReadTimeoutMs = 150;

// A real TCP connection on loopback: the client end and the server's end.
struct LoopbackConnection
{
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket *peer = nullptr;

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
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
        m_server.listen(QHostAddress::LocalHost, 0);
        m_server.moveToThread(this);
    }
    ~SlowReplyServer() override { wait(); }
    quint16 port() const { return m_server.serverPort(); }

protected:
    void run() override
    {
        if (!m_server.waitForNewConnection(5000))
            return;
        std::unique_ptr<QTcpSocket> peer(m_server.nextPendingConnection());
        while (!peer->canReadLine() && peer->waitForReadyRead(5000)) {
        }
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
        ScriptedDevice device("{\"type\":\"login_ok\"}\n");
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        QString code, message;
        QVERIFY(protocol.ServerLoginJson(QStringLiteral("a\"b\\c/d"), code, message));
        QCOMPARE(device.written(),
                 QByteArray("{\"type\":\"login\",\"password\":\"a\\\"b\\\\c/d\","
                            "\"client\":\"CorvelaClient\",\"version\":\"Corvela Client v3.2\"}\r\n"));
    }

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
        ScriptedDevice device("{\"type\":\"qso_ok\"}\n");
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        QString type, code, message;
        QVERIFY(protocol.SendQsoJson(qso, type, code, message));
        QCOMPARE(device.written(), line);
    }

    void loginReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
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
        QTest::newRow("a scalar has no type")
            << QByteArray("42\n") << false << QStringLiteral("UNEXPECTED") << unexpected;
        QTest::newRow("code as number") << QByteArray("{\"type\":\"error\",\"code\":401,\"message\":1.5}\n")
                                        << false << QStringLiteral("401") << QStringLiteral("1.5");
        QTest::newRow("spaces only") << QByteArray("   \t \n") << false << QStringLiteral("BAD_JSON")
                                     << QStringLiteral("Invalid JSON from server");
        QTest::newRow("empty line") << QByteArray("\n") << false << QStringLiteral("NO_RESPONSE")
                                    << NoResponseText;
        QTest::newRow("CR only") << QByteArray("\r\r\r\n") << false << QStringLiteral("NO_RESPONSE")
                                 << NoResponseText;
        QTest::newRow("CR anywhere ignored") << QByteArray("{\"ty\rpe\":\"er\rror\",\r\"code\":\"X\r1\"}\r\n")
                                             << false << QStringLiteral("X1") << QString();
        QTest::newRow("non-ASCII bytes")
            << QByteArray("{\"type\":\"error\",\"code\":\"E\",\"message\":\"caf\xC3\xA9!\"}\n") << false
            << QStringLiteral("E") << QStringLiteral("caf\uFFFD\uFFFD!");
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
        QString errCode = QStringLiteral("stale"), errMsg = QStringLiteral("stale");
        QCOMPARE(protocol.ServerLoginJson(QStringLiteral("h"), errCode, errMsg), result);
        QCOMPARE(errCode, code);
        QCOMPARE(errMsg, message);
    }

    void qsoReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString error = QStringLiteral("error");
        QTest::newRow("qso_ok") << QByteArray("{\"type\":\"qso_ok\",\"id\":7}\n") << true
                                << QStringLiteral("qso_ok") << QString() << QString();
        QTest::newRow("refused") << QByteArray(
                                        "{\"type\":\"error\",\"code\":\"DUP\",\"message\":\"Duplicate\"}\n")
                                 << true << error << QStringLiteral("DUP") << QStringLiteral("Duplicate");
        QTest::newRow("unexpected") << QByteArray("{\"type\":\"login_ok\"}\n") << true << error
                                    << QStringLiteral("UNEXPECTED")
                                    << QStringLiteral("Unexpected server response");
        QTest::newRow("no response") << QByteArray("\r\n") << false << error << QStringLiteral("NO_RESPONSE")
                                     << NoResponseText;
        QTest::newRow("bad json") << QByteArray(" \n") << false << error << QStringLiteral("BAD_JSON")
                                  << QStringLiteral("Invalid JSON from server");
    }

    void qsoReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, result);
        QFETCH(QString, type);
        QFETCH(QString, code);
        QFETCH(QString, message);
        ScriptedDevice device(reply);
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        QString ackType, ackCode, ackMsg;
        QCOMPARE(protocol.SendQsoJson(exampleContact(), ackType, ackCode, ackMsg), result);
        QCOMPARE(ackType, type);
        QCOMPARE(ackCode, code);
        QCOMPARE(ackMsg, message);
    }

    void repliesThatRaise_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("array") << QByteArray("[{\"type\":\"login_ok\"}]\n");
        QTest::newRow("cut off object") << QByteArray("{\"type\":\"qso_\n");
        QTest::newRow("null type") << QByteArray("{\"type\":null}\n");
        QTest::newRow("object code") << QByteArray("{\"type\":\"error\",\"code\":{}}\n");
        QTest::newRow("array message") << QByteArray("{\"type\":\"error\",\"code\":\"X\",\"message\":[]}\n");
        QTest::newRow("deep nesting") << QByteArray(5000, '[') + "\n";
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01{\x80}\n", 8);
    }

    void repliesThatRaise()
    {
        QFETCH(QByteArray, reply);
        ScriptedDevice loginDevice(reply);
        LiveProtocol login(loginDevice, Caption, ShortReadTimeoutMs);
        QString code, message, type;
        QVERIFY_THROWS_EXCEPTION(JsonError, login.ServerLoginJson(QStringLiteral("h"), code, message));
        QCOMPARE(loginDevice.bytesAvailable(), 0);
        ScriptedDevice qsoDevice(reply);
        LiveProtocol qso(qsoDevice, Caption, ShortReadTimeoutMs);
        QVERIFY_THROWS_EXCEPTION(JsonError, qso.SendQsoJson(exampleContact(), type, code, message));
    }

    void nextLineStaysForTheNextReply()
    {
        ScriptedDevice device("{\"type\":\"login_ok\"}\n{\"type\":\"qso_ok\"}\r\n");
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        QString line;
        QVERIFY(protocol.ReadJsonLine(line));
        QCOMPARE(line, QStringLiteral("{\"type\":\"login_ok\"}"));
        QVERIFY(protocol.ReadJsonLine(line));
        QCOMPARE(line, QStringLiteral("{\"type\":\"qso_ok\"}"));
        QVERIFY(!protocol.ReadJsonLine(line));
        QVERIFY(line.isEmpty());
    }

    void connectedTestOnASocket()
    {
        LoopbackConnection connection;
        QVERIFY(connection.open());
        QTcpSocket &client = connection.client;
        QTcpSocket *peer = connection.peer;
        LiveProtocol protocol(client, Caption, ShortReadTimeoutMs);
        QVERIFY(protocol.connectionOpen());

        // The check takes in what arrived and keeps it for the next reply.
        peer->write("{\"type\":\"qso_ok\"}\n");
        QVERIFY(peer->waitForBytesWritten(2000));
        QDeadlineTimer deadline(2000);
        while (client.bytesAvailable() == 0 && !deadline.hasExpired())
            QVERIFY(protocol.connectionOpen());
        QString line;
        QVERIFY(protocol.ReadJsonLine(line));
        QCOMPARE(line, QStringLiteral("{\"type\":\"qso_ok\"}"));

        // A close by the server is found by the check alone, without waiting.
        peer->disconnectFromHost();
        deadline.setRemainingTime(2000);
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
        QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);

        LiveProtocol protocol(client, Caption, ShortReadTimeoutMs);
        QString line;
        QVERIFY(protocol.ReadJsonLine(line));
        QCOMPARE(line, QStringLiteral("{\"type\":\"qso_ok\"}"));
        QVERIFY(!protocol.ReadJsonLine(line));
    }

    // The read time-out bounds each wait for more bytes, not the whole line:
    // a reply that keeps coming is read however long it takes in all.
    void readTimeOutBoundsEachWait_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("read");
        QTest::newRow("a byte at a time, 6 x the time-out in all") << ShortReadTimeoutMs / 3 << true;
        QTest::newRow("one pause beyond the time-out") << ShortReadTimeoutMs * 3 << false;
    }
    void readTimeOutBoundsEachWait()
    {
        QFETCH(int, pauseMs);
        QFETCH(bool, read);
        const QByteArray reply = "{\"type\":\"qso_ok\"}\r\n"; // 19 bytes
        const int chunk = read ? 1 : 10;
        SlowReplyServer server(reply, chunk, pauseMs);
        server.start();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(2000));

        LiveProtocol protocol(client, Caption, ShortReadTimeoutMs);
        QString type, code, message;
        QElapsedTimer took;
        took.start();
        QCOMPARE(protocol.SendQsoJson(exampleContact(), type, code, message), read);
        if (read) {
            QCOMPARE(type, QStringLiteral("qso_ok"));
            QVERIFY(took.elapsed() > 3 * ShortReadTimeoutMs);
        } else {
            QCOMPARE(code, QStringLiteral("NO_RESPONSE"));
        }
        client.abort();
    }

    void noOpenConnectionIsSendFail()
    {
        ScriptedDevice device("{\"type\":\"login_ok\"}\n");
        device.close();
        LiveProtocol protocol(device, Caption, ShortReadTimeoutMs);
        QString code, message, type;
        QVERIFY(!protocol.ServerLoginJson(QStringLiteral("h"), code, message));
        QCOMPARE(code, QStringLiteral("SEND_FAIL"));
        QCOMPARE(message, NoResponseText);
        QVERIFY(!protocol.SendQsoJson(exampleContact(), type, code, message));
        QCOMPARE(type, QStringLiteral("error"));
        QCOMPARE(code, QStringLiteral("SEND_FAIL"));
        QCOMPARE(message, QStringLiteral("Failed to send JSON"));
        QVERIFY(device.written().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLiveProtocol)
#include "tst_liveprotocol.moc"
