// The upload timer of the client: one cycle at a time while ticks go on,
// the lamps, and ending the client while a cycle waits for the server.

#include "UploadFixture.h"
#include "store/DatabaseStartUp.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>

using Answer = FakeLiveServer::Answer;
using Request = FakeLiveServer::Request;

namespace {

// Acknowledges only login requests. Every other request gets an empty Answer, which leaves it
// unanswered, so the client waits out its read timeout; the first test's logged NO_RESPONSE line
// shows this.
FakeLiveServer::Script answerLoginsOnly()
{
    return [](const Request &request) {
        if (request.type() == QLatin1String("login"))
            return FakeLiveServer::acknowledge(request);
        return Answer{};
    };
}

} // namespace

class TestUploadTimer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Nothing is ever answered and each read waits 600 ms, so timer ticks keep coming while one
    // cycle is still waiting. The test proves those ticks do not start a second cycle before the
    // first one ends.
    void oneCycleAtATimeWhileTicksGoOn()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.server.setScript([](const Request &) { return Answer{}; });
        EngineFixture engineFixture(EngineFixture::Start::EngineOnly, fixture.databasePath());
        ClientEngine &engine = engineFixture.engine();
        LiveServerOptions options = fixture.options();
        options.readTimeoutMs = 600;
        engine.uploader().setOptions(options);
        QStringList lines;
        // Runs when the first login failure is logged. At that moment exactly one request may have
        // reached the server, so a cycle that overlapped the first would make this comparison
        // fail.
        connect(&engine.log(), &ActivityLog::lineAdded, this, [&](const QString &line) {
            lines.append(line);
            if (lines.size() == 1)
                QCOMPARE(fixture.server.requests().size(), 1);
        });

        engine.setUploadInterval(30);
        engine.startUploadTimer();
        QTRY_VERIFY(engine.isSending());
        QCOMPARE(engine.receivingLamp(), Lamp::Ok);
        QTRY_COMPARE(engine.transmittingLamp(), Lamp::Ok);
        // A second request arrives only after the first cycle has timed out. Two requests matching
        // two connections means each cycle opens its own connection.
        QTRY_COMPARE(fixture.server.requests().size(), 2);
        QVERIFY(lines.first().endsWith(QStringLiteral(
            "] Login JSON failed (K1ABC): NO_RESPONSE Login: Can't receive response from live server")));
        QCOMPARE(fixture.server.connectionCount(), 2);
        engine.shutdown();
    }

    // Logins are acknowledged, but the single contact's upload gets no answer and the read timeout
    // is 5000 ms. So shutdown arrives while the cycle is waiting for the server.
    void shutdownDuringACycle()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        fixture.server.setScript(answerLoginsOnly());
        EngineFixture engineFixture(EngineFixture::Start::WithDatabase, fixture.databasePath());
        ClientEngine &engine = engineFixture.engine();
        LiveServerOptions options = fixture.options();
        options.readTimeoutMs = 5000;
        engine.uploader().setOptions(options);
        engine.setUploadInterval(10);
        engine.startUploadTimer();
        QTRY_COMPARE(fixture.server.requestsOfType(QStringLiteral("qso")).size(), 1);

        QElapsedTimer stopping;
        stopping.start();
        engine.shutdown();
        // The limit is 2500 ms, half the read timeout, so shutdown must not wait out the pending
        // read.
        QVERIFY(stopping.elapsed() < 2500);
        QVERIFY(!engine.db().isOpen());
        QVERIFY(!engine.uploadTimerActive());
        // A second shutdown must be harmless, and the contact that was never confirmed stays in
        // the store.
        engine.shutdown();
        QCOMPARE(fixture.contactCount(), 1);
    }

    // The status line's count follows each cycle; a confirmation sets its time.
    void waitingCountFollowsTheCycles()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 2);
        // NOLOGIN has no profile, so its contact is never uploaded and is still counted after the
        // cycle: 3 at start, 1 after.
        fixture.addContacts(QStringLiteral("NOLOGIN"), 1);
        ClientEngine engine(fixture.databasePath());
        engine.log().setEchoToStdout(false);
        engine.startDatabase();
        QCOMPARE(engine.waitingStatus().contacts, 3);
        QVERIFY(!engine.waitingStatus().lastConfirmed.isValid());
        engine.uploader().setOptions(fixture.options());
        // Taken one second early, so a confirmation time stored without sub-second precision still
        // compares as not earlier.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        engine.setUploadInterval(50);
        engine.startUploadTimer();
        QTRY_COMPARE(engine.waitingStatus().contacts, 1);
        QVERIFY(engine.waitingStatus().lastConfirmed >= before);
        engine.shutdown();
    }

    // The executable itself: host from CORVELA_LIVE_HOST, fixed port 8008.
    void terminationSignalDuringACycle()
    {
#ifdef Q_OS_WIN
        QSKIP("SIGTERM to a client process is Linux's; the Windows session end has its own black-box test");
#endif
        // The client executable uses a fixed port, so the fake server must get exactly that port.
        // If the port is taken, the test is skipped rather than failed.
        FakeLiveServer server(LiveServerOptions::Port);
        if (server.port() != LiveServerOptions::Port)
            QSKIP("Port 8008 on 127.0.0.1 is in use");
        int qsos = 0;
        // The first two contact uploads are acknowledged. The third and any later ones get no
        // answer, so the client is still mid-cycle when it is terminated.
        server.setScript([&qsos](const Request &request) {
            if (request.type() == QLatin1String("qso") && ++qsos > 2)
                return Answer{};
            return FakeLiveServer::acknowledge(request);
        });
        TestSupport::ClientProcess client({QStringLiteral("CORVELA_LIVE_HOST=127.0.0.1")});
        Database db;
        DatabaseStartUp::run(db, client.databasePath(), [](const QString &) {});
        db.exec(QStringLiteral("INSERT INTO [profiles] ([callsign],[hash]) VALUES ('K1ABC','H1')"));
        // Three contacts, with datetimes 1, 2 and 3, to W1, W2 and W3.
        for (int i = 1; i <= 3; ++i)
            db.exec(QStringLiteral("INSERT INTO [logs] ([datetime],[from],[to],[frequency],[mode]) "
                                   "VALUES (:N,'K1ABC',:TO,'7010','CW')"),
                    {{QStringLiteral(":N"), QString::number(i)},
                     {QStringLiteral(":TO"), QStringLiteral("W%1").arg(i)}});
        db.close();

        client.start();
        // When the third upload arrives, two contacts have been confirmed and the third is waiting
        // on the server.
        QTRY_COMPARE_WITH_TIMEOUT(qsos, 3, 15000);
        QElapsedTimer ending;
        ending.start();
        // Terminating must give exit code 0 within 10 s, even though a read is pending.
        QCOMPARE(client.terminate(), 0);
        QVERIFY(ending.elapsed() < 10000);
        // The confirmed contacts are W3 and W2, so contacts go out newest datetime first. Only
        // datetime 1 (W1), whose upload was never answered, remains in the log table.
        QVERIFY(client.output().contains(
            QStringLiteral("] Contact confirmed! (K1ABC x W3) in 7010 (CW) at 3\n")));
        QVERIFY(client.output().contains(
            QStringLiteral("] Contact confirmed! (K1ABC x W2) in 7010 (CW) at 2\n")));
        db.open(client.databasePath());
        const auto left = db.query(QStringLiteral("SELECT [datetime] FROM [logs]"));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().value(QStringLiteral("datetime")).toString(), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestUploadTimer)
#include "tst_uploadtimer.moc"
