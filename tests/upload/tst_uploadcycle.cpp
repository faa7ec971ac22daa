// The upload cycle against a scripted live server: every row of the failure
// table, the 500-contact limit, several profiles on one connection, callsigns
// spelled like columns, idle closes, bad replies and a stop during a cycle;
// over minutes of its clock: refused contacts, repeated failures and
// contacts that no login serves.

#include "UploadFixture.h"
#include "upload/LiveUploader.h"
#include "upload/RefusalBackoff.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using After = FakeLiveServer::After;
using Answer = FakeLiveServer::Answer;
using Request = FakeLiveServer::Request;

namespace {

const QString NoResponseText = QStringLiteral("Login: Can't receive response from live server");

// "*" stands for any text.
bool matches(const QString &line, const QString &pattern)
{
    // "*" splits the pattern, and a pattern without one must equal the line. The line must start
    // with the first part and end with the last. Each middle part is searched in order after the
    // previous match.
    const QStringList parts = pattern.split(QLatin1Char('*'));
    if (parts.size() == 1)
        return line == pattern;
    if (!line.startsWith(parts.first()) || !line.endsWith(parts.last()))
        return false;
    qsizetype position = parts.first().size();
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        position = line.indexOf(parts.at(i), position);
        if (position < 0)
            return false;
        position += parts.at(i).size();
    }
    // This rules out a middle match or prefix that overlaps the suffix. "a" against "a*a" starts
    // and ends with "a", but position 1 > 1 - 1 = 0, so it fails. "abc" against "a*b*c" ends at
    // position 2 <= 3 - 1, so it passes.
    return position <= line.size() - parts.last().size();
}

// An uploader pointed at the fixture, recording its lines and lamp states.
class Uploader
{
public:
    // devMode defaults to false. The clock is replaced by clockMs, so time moves only when the
    // test adds to it. The lambdas record every status line and lamp state in order.
    explicit Uploader(
        const UploadFixture &fixture, std::function<bool()> devMode = [] { return false; })
        : uploader(fixture.databasePath(), UploadFixture::Caption, std::move(devMode))
    {
        uploader.setOptions(fixture.options());
        uploader.setClock([this] { return clockMs.load(); });
        QObject::connect(&uploader, &LiveUploader::statusLine, &uploader,
                         [this](const QString &line) { lines.append(line); });
        QObject::connect(&uploader, &LiveUploader::transmittingLamp, &uploader,
                         [this](Lamp::State state) { lamps.append(state); });
    }

    bool runCycle()
    {
        // The spy exists before startCycle, so a cycle that finishes at once is still caught. The
        // result is false if startCycle refuses, as after stop(), or no cycleFinished comes within
        // 20 s.
        QSignalSpy finished(&uploader, &LiveUploader::cycleFinished);
        return uploader.startCycle() && finished.wait(20000);
    }

    // Cycles every 5 s of the uploader's clock for `seconds`, from its now on.
    // Returns the lines they wrote, each with the second of its cycle.
    QStringList runCyclesFor(int seconds)
    {
        QStringList written;
        // For seconds = 10 the cycles run at clock 0 and 5 s, and clockMs ends 10 s later. Each
        // new line is tagged with the whole second of its cycle, as in "0 Contact confirmed! ...".
        for (int second = 0; second < seconds; second += 5) {
            const qsizetype before = lines.size();
            if (!runCycle())
                return written << QStringLiteral("cycle did not end");
            for (qsizetype i = before; i < lines.size(); ++i)
                written << QStringLiteral("%1 %2").arg(clockMs.load() / 1000).arg(lines.at(i));
            clockMs += 5000;
        }
        return written;
    }

    std::atomic<qint64> clockMs{0}; // before the uploader, whose worker reads it
    LiveUploader uploader;
    QStringList lines;
    QList<Lamp::State> lamps;
};

FakeLiveServer::Script scripted(const QByteArray &loginReply, After loginAfter, const QByteArray &qsoReply,
                                After qsoAfter)
{
    // Captured by value, so the script keeps its replies after the caller returns. Every request
    // that is not a login gets the qso reply.
    return [=](const Request &request) {
        if (request.type() == QLatin1String("login"))
            return Answer{loginReply, loginAfter};
        return Answer{qsoReply, qsoAfter};
    };
}

QByteArray binaryLine()
{
    QByteArray bytes;
    // Every byte value from 0 to 255 in order, except LF, then one LF. That is 256 bytes, and the
    // only line end is the last byte.
    for (int i = 0; i < 256; ++i) {
        if (i != '\n')
            bytes += char(i);
    }
    return bytes + '\n';
}

} // namespace

class TestUploadCycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failureTable_data()
    {
        QTest::addColumn<QByteArray>("loginReply");
        // The After columns are ints, turned back with After() in failureTable. Each row starts
        // from K1ABC with hash H1 and two contacts. hashKept tells whether H1 is still stored
        // after the first cycle, contactsLeft how many contacts remain, and connectionKept whether
        // connection 0 survives.
        QTest::addColumn<int>("loginAfter");
        QTest::addColumn<QByteArray>("qsoReply");
        QTest::addColumn<int>("qsoAfter");
        QTest::addColumn<bool>("closeOnAccept");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("hashKept");
        QTest::addColumn<int>("contactsLeft");
        QTest::addColumn<bool>("connectionKept");

        const QByteArray loginOk = "{\"type\":\"login_ok\"}\r\n";
        const QByteArray qsoOk = "{\"type\":\"qso_ok\"}\r\n";
        const int stay = int(After::Stay);
        const QString loginFailed = QStringLiteral("Login JSON failed (K1ABC): ");
        const QString anyError = QStringLiteral("- Error on send contact: *");
        // In a login-failure row no contact is sent, so both stay, and the connection is expected
        // to be dropped.
        auto login = [&](const char *name, const QByteArray &reply, int after, const QString &line,
                         bool hashKept) {
            QTest::newRow(name) << reply << after << qsoOk << stay << false << QStringList{line} << hashKept
                                << 2 << false;
        };
        // The line written when a login is revoked, naming how many contacts of that callsign
        // wait.
        const QString revokedWait =
            QStringLiteral("2 contacts of K1ABC wait: the live server refused the login of "
                           "K1ABC. Log in again with Profiles → Add login.");
        // AUTH_FAILED alone clears the stored hash and adds the waiting line. Other server errors
        // such as MAINT keep H1.
        QTest::newRow("login AUTH_FAILED")
            << QByteArray("{\"type\":\"error\",\"code\":\"AUTH_FAILED\",\"message\":\"Bad hash\"}\n") << stay
            << qsoOk << stay << false
            << QStringList{loginFailed + QStringLiteral("AUTH_FAILED Bad hash"), revokedWait} << false << 2
            << false;
        login("login refused", "{\"type\":\"error\",\"code\":\"MAINT\",\"message\":\"Later\"}\n", stay,
              loginFailed + QStringLiteral("MAINT Later"), true);
        login("login unexpected", "{\"type\":\"LOGIN_OK\"}\n", stay,
              loginFailed + QStringLiteral("UNEXPECTED Unexpected server response"), true);
        login("login bad json", "   \r\n", stay,
              loginFailed + QStringLiteral("BAD_JSON Invalid JSON from server"), true);
        login("login answered by qso_ok", qsoOk, stay,
              loginFailed + QStringLiteral("WRONG_REPLY The server's reply belongs to another request"),
              true);
        login("login empty line", "\r\n", stay, loginFailed + QStringLiteral("NO_RESPONSE ") + NoResponseText,
              true);
        login("login never answers", "", stay, loginFailed + QStringLiteral("NO_RESPONSE ") + NoResponseText,
              true);
        login("login huge reply", QByteArray(20000, 'x') + '\n', stay,
              loginFailed + QStringLiteral("NO_RESPONSE ") + NoResponseText, true);
        // The code is left open with "*" for a close or a reset; only the trailing text is fixed.
        login("login closed unanswered", "", int(After::Close),
              loginFailed + QStringLiteral("* ") + NoResponseText, true);
        login("login reset mid-line", "{\"type\":\"log", int(After::Reset),
              loginFailed + QStringLiteral("* ") + NoResponseText, true);
        // With closeOnAccept set, the server closes the connection as it accepts it, so the login
        // sees no reply.
        QTest::newRow("accept and close")
            << loginOk << stay << qsoOk << stay << true
            << QStringList{loginFailed + QStringLiteral("* ") + NoResponseText} << true << 2 << false;
        // A reply that makes the protocol throw is written as "- Error on send contact:" even for
        // a login. Unlike the no-response rows, the connection stays.
        QTest::newRow("login array") << QByteArray("[{\"type\":\"login_ok\"}]\n") << stay << qsoOk << stay
                                     << false << QStringList{anyError} << true << 2 << true;

        auto qso = [&](const char *name, const QByteArray &reply, int after, const QStringList &lines,
                       bool hashKept, int left, bool connectionKept) {
            // In these rows the login succeeds. lines lists every status line of the first cycle,
            // newest contact first.
            QTest::newRow(name) << loginOk << stay << reply << after << false << lines << hashKept << left
                                << connectionKept;
        };
        // AUTH_FAILED on a contact is handled like a revoked login: the hash is cleared, the
        // waiting line is written and the connection dropped.
        qso("qso AUTH_FAILED", "{\"type\":\"error\",\"code\":\"AUTH_FAILED\",\"message\":\"x\"}\n", stay,
            {revokedWait}, false, 2, false);
        const QString dup = QStringLiteral("Server rejected QSO: DUP - Duplicate");
        // An ordinary refusal writes one line per contact, keeps both contacts and keeps the
        // connection.
        qso("qso refused", "{\"type\":\"error\",\"code\":\"DUP\",\"message\":\"Duplicate\"}\n", stay,
            {dup, dup}, true, 2, true);
        const QString unexpected =
            QStringLiteral("Server rejected QSO: UNEXPECTED - Unexpected server response");
        qso("qso unexpected", "{\"type\":\"QSO_OK\"}\n", stay, {unexpected, unexpected}, true, 2, true);
        // A contact exchange without a usable reply writes its line, once for
        // the cycle (the connection is dropped and the profile left).
        const QString contactFailed = QStringLiteral("Contact JSON failed (K1ABC): ");
        const QString noResponse = contactFailed + QStringLiteral("NO_RESPONSE ") + NoResponseText;
        // These rows drop the connection after the first contact, so the second is not offered in
        // this cycle.
        qso("qso empty line", "\r\n", stay, {noResponse}, true, 2, false);
        qso("qso bad json", " \t \n", stay,
            {contactFailed + QStringLiteral("BAD_JSON Invalid JSON from server")}, true, 2, false);
        qso("qso never answers", "", stay, {noResponse}, true, 2, false);
        // 16385 blanks before the LF is one byte past the longest reply read, so this is
        // NO_RESPONSE rather than BAD_JSON.
        qso("qso huge reply", QByteArray(16385, ' ') + '\n', stay, {noResponse}, true, 2, false);
        qso("qso reset mid-line", "{\"type\":\"qso", int(After::Reset), {noResponse}, true, 2, false);
        qso("qso answered by login_ok", loginOk, stay,
            {contactFailed + QStringLiteral("WRONG_REPLY The server's reply belongs to another request")},
            true, 2, false);
        // A reply that throws writes one line although two contacts wait. Both contacts stay and
        // the connection is kept.
        qso("qso cut off", "{\"type\":\"qso_\r\n", stay, {anyError}, true, 2, true);
        qso("qso array", "[]\n", stay, {anyError}, true, 2, true);
        qso("qso null type", "{\"type\":null}\n", stay, {anyError}, true, 2, true);
        qso("qso nested code", "{\"type\":\"error\",\"code\":{\"a\":[1,{\"b\":[]}]}}\n", stay, {anyError},
            true, 2, true);
        // {"a": repeated 500 times is 2500 bytes of unclosed nesting.
        qso("qso deep nesting", QByteArray("{\"a\":").repeated(500) + '\n', stay, {anyError}, true, 2, true);
        qso("qso binary", binaryLine(), stay, {anyError}, true, 2, true);
        const QString confirmed = QStringLiteral("Contact confirmed! (K1ABC x W*) in 14025 (CW) at *");
        // Only the first "type" counts, so both contacts are confirmed despite the later error
        // members.
        qso("qso duplicate keys", "{\"type\":\"qso_ok\",\"type\":\"error\",\"code\":\"DUP\"}\n", stay,
            {confirmed, confirmed}, true, 0, true);
        // Newest first, so W2 is confirmed before the close. W1 stays for the next cycle, and the
        // close itself adds no line.
        qso("qso_ok then close", qsoOk, int(After::Close),
            {QStringLiteral("Contact confirmed! (K1ABC x W2) in 14025 (CW) at 2")}, true, 1, false);
    }

    void failureTable()
    {
        QFETCH(QByteArray, loginReply);
        QFETCH(int, loginAfter);
        QFETCH(QByteArray, qsoReply);
        QFETCH(int, qsoAfter);
        QFETCH(bool, closeOnAccept);
        QFETCH(QStringList, lines);
        QFETCH(bool, hashKept);
        QFETCH(int, contactsLeft);
        QFETCH(bool, connectionKept);

        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 2);
        fixture.server.setScript(scripted(loginReply, After(loginAfter), qsoReply, After(qsoAfter)));
        fixture.server.setCloseOnAccept(closeOnAccept);
        Uploader upload(fixture);

        QVERIFY(upload.runCycle());
        QCOMPARE(upload.lines.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(matches(upload.lines.at(i), lines.at(i)), qPrintable(upload.lines.at(i)));
        QCOMPARE(fixture.hashOf(QStringLiteral("K1ABC")).toString(),
                 hashKept ? QStringLiteral("H1") : QString(""));
        QCOMPARE(fixture.contactCount(), contactsLeft);
        // The server sees the drop only later, so the check is retried until it holds.
        if (!connectionKept)
            QTRY_VERIFY(!fixture.server.isConnected(0));

        // The next cycle, once a refused contact's delay has passed, runs
        // normally and delivers what was kept.
        upload.clockMs += RefusalBackoff::FirstDelayMs;
        fixture.server.setScript(FakeLiveServer::acknowledge);
        fixture.server.setCloseOnAccept(false);
        QVERIFY(upload.runCycle());
        // With the hash kept, the acknowledging server takes every contact. A cleared hash leaves
        // them waiting.
        QCOMPARE(fixture.contactCount(), hashKept ? 0 : contactsLeft);
        // A second connection is opened only when the first was dropped and a hash still allows a
        // login. A cleared hash opens none.
        QCOMPARE(fixture.server.connectionCount(), hashKept && !connectionKept ? 2 : 1);
    }

    void newestFirstAtMost500PerCycle()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        // A fixture contact numbered n has datetime "n" and the other station Wn, so 501 contacts
        // run from "1" to "501".
        fixture.addContacts(QStringLiteral("K1ABC"), 501);
        Uploader upload(fixture);

        QVERIFY(upload.runCycle());
        const QList<Request> first = fixture.server.requestsOfType(QStringLiteral("qso"));
        QCOMPARE(first.size(), 500);
        // Newest first: the first cycle sends 501 down to 2 and leaves "1".
        QCOMPARE(first.first().object.value(QStringLiteral("datetime")).toString(), QStringLiteral("501"));
        QCOMPARE(first.last().object.value(QStringLiteral("datetime")).toString(), QStringLiteral("2"));
        QCOMPARE(upload.lines.first(),
                 QStringLiteral("Contact confirmed! (K1ABC x W501) in 14025 (CW) at 501"));
        QCOMPARE(upload.lines.size(), 500);
        QCOMPARE(fixture.storedDatetimes(QStringLiteral("K1ABC")), QStringList{QStringLiteral("1")});

        QVERIFY(upload.runCycle());
        QCOMPARE(fixture.server.requestsOfType(QStringLiteral("qso")).size(), 501);
        QCOMPARE(fixture.contactCount(), 0);
        // One login per cycle, both on the same connection.
        QCOMPARE(fixture.server.requestsOfType(QStringLiteral("login")).size(), 2);
        QCOMPARE(fixture.server.connectionCount(), 1);
    }

    void severalProfilesOnOneConnection()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addProfile(QStringLiteral("W9XYZ"), QStringLiteral("H2"));
        fixture.addProfile(QStringLiteral("NOCONTACTS"), QStringLiteral("H3"));
        // An empty hash is a refused login and a null hash one never made; neither profile logs
        // in.
        fixture.addProfile(QStringLiteral("REFUSED"), QString(""));
        fixture.addProfile(QStringLiteral("NEVER"), QVariant());
        fixture.addContacts(QStringLiteral("K1ABC"), 2);
        fixture.addContacts(QStringLiteral("W9XYZ"), 1);
        fixture.addContacts(QStringLiteral("k1abc"), 1);
        fixture.addContacts(QStringLiteral("REFUSED"), 1);
        Uploader upload(fixture);

        QVERIFY(upload.runCycle());
        QVERIFY(upload.runCycle());
        const QHash<QString, QString> callsignOfHash{{QStringLiteral("H1"), QStringLiteral("K1ABC")},
                                                     {QStringLiteral("H2"), QStringLiteral("W9XYZ")},
                                                     {QStringLiteral("H3"), QStringLiteral("NOCONTACTS")}};
        QString loggedInAs;
        QStringList logins;
        for (const Request &request : fixture.server.requests()) {
            // Every request of both cycles travels on connection 0.
            QCOMPARE(request.connection, 0);
            if (request.type() == QLatin1String("login")) {
                loggedInAs =
                    callsignOfHash.value(request.object.value(QStringLiteral("password")).toString());
                logins.append(loggedInAs);
            } else {
                // A contact is sent only under the login of its own callsign, the one most
                // recently made on this connection.
                QCOMPARE(request.object.value(QStringLiteral("from")).toString(), loggedInAs);
            }
        }
        QCOMPARE(logins.size(), 6); // every profile with a hash, every cycle
        // NOCONTACTS logs in each cycle although it has nothing to send.
        QCOMPARE(QSet<QString>(logins.begin(), logins.end()).size(), 3);
        // Request.line holds the request without its CRLF.
        QCOMPARE(fixture.server.requests().first().line,
                 QByteArray("{\"type\":\"login\",\"password\":\"H1\",\"client\":\"CorvelaClient\","
                            "\"version\":\"Corvela Client v3.2\"}"));
        QCOMPARE(fixture.contactCount(), 2);
        // The contact of lower-case k1abc matches no profile and stays, as does REFUSED's.
        QCOMPARE(fixture.contactCount(QStringLiteral("k1abc")), 1);
        QCOMPARE(fixture.contactCount(QStringLiteral("REFUSED")), 1);
    }

    void callsignsSpelledLikeColumns()
    {
        UploadFixture fixture;
        // The callsigns are spelled like SQL words and column names, and one has a double quote.
        // Each must be treated as a value and not as part of a statement.
        const QStringList callsigns{QStringLiteral("FROM"),     QStringLiteral("TO"),
                                    QStringLiteral("MODE"),     QStringLiteral("HASH"),
                                    QStringLiteral("CALLSIGN"), QStringLiteral("K1\"Q")};
        for (const QString &callsign : callsigns) {
            fixture.addProfile(callsign, QStringLiteral("hash-") + callsign);
            fixture.addContacts(callsign, 2);
        }
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        fixture.server.setScript([](const Request &request) {
            if (request.object.value(QStringLiteral("password")) == QStringLiteral("hash-TO"))
                return Answer{"{\"type\":\"error\",\"code\":\"AUTH_FAILED\"}\n"};
            return FakeLiveServer::acknowledge(request);
        });
        Uploader upload(fixture);

        QVERIFY(upload.runCycle());
        QString loggedInAs;
        for (const Request &request : fixture.server.requests()) {
            if (request.type() == QLatin1String("login"))
                loggedInAs = request.object.value(QStringLiteral("password")).toString().mid(5);
            else
                QCOMPARE(request.object.value(QStringLiteral("from")).toString(), loggedInAs);
        }
        // Five callsigns log in with two contacts each. TO's login fails with AUTH_FAILED, so its
        // two contacts stay, as does K1ABC's, which has no profile: 3 left.
        QCOMPARE(fixture.server.requestsOfType(QStringLiteral("qso")).size(), 10);
        QCOMPARE(fixture.contactCount(), 3);
        QCOMPARE(fixture.contactCount(QStringLiteral("TO")), 2);
        QCOMPARE(fixture.contactCount(QStringLiteral("K1ABC")), 1);
        for (const QString &callsign : callsigns) {
            const QString expected =
                callsign == QLatin1String("TO") ? QString("") : QStringLiteral("hash-") + callsign;
            QCOMPARE(fixture.hashOf(callsign).toString(), expected);
        }
    }

    void ownCallsignWithBlanksAroundItIsServed()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("h"));
        // The third argument sets the number the contacts start from, so the tab contact is number
        // 2, sent before number 1.
        fixture.addContacts(QStringLiteral("K1ABC "), 1);
        fixture.addContacts(QStringLiteral("\tK1ABC"), 1, 2);
        fixture.addContacts(QStringLiteral("k1abc"), 1, 3);
        fixture.addContacts(QStringLiteral("K1ABCD"), 1, 4);
        fixture.server.setScript(&FakeLiveServer::acknowledge);
        Uploader upload(fixture);

        QVERIFY(upload.runCycle());
        const auto sent = fixture.server.requestsOfType(QStringLiteral("qso"));
        QCOMPARE(sent.size(), 2);
        // Blanks around the callsign still match the profile, and the contact's from text is sent
        // as stored, blanks included.
        QCOMPARE(sent.at(0).object.value(QStringLiteral("from")).toString(), QStringLiteral("\tK1ABC"));
        QCOMPARE(sent.at(1).object.value(QStringLiteral("from")).toString(), QStringLiteral("K1ABC "));
        // A difference in letter case or an extra character is not served.
        QCOMPARE(fixture.contactCount(QStringLiteral("k1abc")), 1);
        QCOMPARE(fixture.contactCount(QStringLiteral("K1ABCD")), 1);
    }

    void refusedHashClearedOnlyWhenStillStored_data()
    {
        QTest::addColumn<QString>("changeMeanwhile");
        QTest::addColumn<QVariant>("hashAfter");
        // A cleared hash is stored as an empty string. "<no profile>" is what the row expects
        // hashOf to return once the profile is gone.
        QTest::newRow("unchanged") << QString() << QVariant(QString(""));
        QTest::newRow("new login stored")
            << QStringLiteral("UPDATE [profiles] SET [hash]='H-NEW'") << QVariant(QStringLiteral("H-NEW"));
        QTest::newRow("profile removed")
            << QStringLiteral("DELETE FROM [profiles]") << QVariant(QStringLiteral("<no profile>"));
    }

    void refusedHashClearedOnlyWhenStillStored()
    {
        QFETCH(QString, changeMeanwhile);
        QFETCH(QVariant, hashAfter);
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        const QString path = fixture.databasePath();
        // The change is made while the uploader waits for the login reply, after it read H1 and
        // before it handles AUTH_FAILED.
        fixture.server.setScript([&](const Request &) {
            if (!changeMeanwhile.isEmpty()) {
                Database db;
                db.open(path);
                // Clearing after AUTH_FAILED touches only a profile that still holds the refused
                // hash. A hash stored meanwhile survives, and a removed profile is not recreated.
                db.exec(changeMeanwhile);
            }
            return Answer{"{\"type\":\"error\",\"code\":\"AUTH_FAILED\",\"message\":\"m\"}\n"};
        });
        Uploader upload(fixture);
        QVERIFY(upload.runCycle());
        // No contacts wait, so the revoked-login line is not written.
        QCOMPARE(upload.lines, QStringList{QStringLiteral("Login JSON failed (K1ABC): AUTH_FAILED m")});
        QCOMPARE(fixture.hashOf(QStringLiteral("K1ABC")), hashAfter);
    }

    void idleConnectionClosedByTheServer()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        Uploader upload(fixture);
        QVERIFY(upload.runCycle());
        // Each cycle's lamp starts at Disconnected and turns Ok once connected and logged in.
        QCOMPARE(upload.lamps, (QList<Lamp::State>{Lamp::Disconnected, Lamp::Ok}));

        fixture.server.closeAll();
        // The server's close reaches the lamp without any cycle running, so it is polled.
        QTRY_COMPARE(upload.lamps.last(), Lamp::Disconnected);
        fixture.addContacts(QStringLiteral("K1ABC"), 1, 2);
        upload.lines.clear();
        upload.lamps.clear();
        QVERIFY(upload.runCycle());
        QCOMPARE(upload.lines,
                 QStringList{QStringLiteral("Contact confirmed! (K1ABC x W2) in 14025 (CW) at 2")});
        QCOMPARE(upload.lamps, (QList<Lamp::State>{Lamp::Disconnected, Lamp::Ok}));
        // The next cycle connects again and delivers the new contact.
        QCOMPARE(fixture.server.connectionCount(), 2);
        QCOMPARE(fixture.contactCount(), 0);
    }

    // A line the server sends unasked is discarded before the next request:
    // it never answers a later login or confirms a later contact.
    void unaskedLineBeforeALoginIsDiscarded()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.server.setScript([](const Request &) {
            // Both lines answer the first login: login_ok accepts it, and the AUTH_FAILED line
            // remains unread on the connection.
            return Answer{"{\"type\":\"login_ok\"}\n{\"type\":\"error\",\"code\":\"AUTH_FAILED\"}\n"};
        });
        // Developer mode is on, so the count of discarded lines is written.
        Uploader upload(fixture, [] { return true; });
        QVERIFY(upload.runCycle());
        QVERIFY(upload.lines.isEmpty());
        fixture.server.setScript(FakeLiveServer::acknowledge);
        QVERIFY(upload.runCycle());
        // The leftover line is discarded before the second login, so it never refuses it. The hash
        // stays and the connection is reused.
        QCOMPARE(upload.lines, QStringList{QStringLiteral("Discarded 1 line the live server sent unasked")});
        QCOMPARE(fixture.hashOf(QStringLiteral("K1ABC")).toString(), QStringLiteral("H1"));
        QCOMPARE(fixture.server.connectionCount(), 1);
    }

    // Three contacts W3, W2, W1 (offered in that order) and the server's
    // answer to each; developer mode counts what was discarded.
    void unaskedLinesNeverConfirmAContact_data()
    {
        QTest::addColumn<QByteArrayList>("answers");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("stored");
        const QByteArray qsoOk = "{\"type\":\"qso_ok\"}\r\n";
        const QByteArray dupe = "{\"type\":\"error\",\"code\":\"DUPE\",\"message\":\"Duplicate\"}\n";
        const QString discarded = QStringLiteral("Discarded 1 line the live server sent unasked");
        const QString rejected = QStringLiteral("Server rejected QSO: DUPE - Duplicate");
        // Formats the confirmation line for contact Wi, whose datetime is also i.
        auto confirmed = [](int i) {
            return QStringLiteral("Contact confirmed! (K1ABC x W%1) in 14025 (CW) at %1").arg(i);
        };
        // The second qso_ok for W3 is discarded before W2 is sent, so W2's refusal stands and only
        // "2" stays.
        QTest::newRow("acknowledged twice")
            << QByteArrayList{qsoOk + qsoOk, dupe, qsoOk}
            << QStringList{confirmed(3), discarded, rejected, confirmed(1)} << QStringList{"2"};
        // The notice arrives first and is taken as W3's reply, which refuses W3 as UNEXPECTED. Its
        // qso_ok is then discarded before W2, so W2 and W3 stay.
        QTest::newRow("notice before the reply")
            << QByteArrayList{"{\"type\":\"notice\",\"message\":\"Contest ends soon\"}\n" + qsoOk, dupe,
                              qsoOk}
            << QStringList{QStringLiteral("Server rejected QSO: UNEXPECTED - Unexpected server response"),
                           discarded, rejected, confirmed(1)}
            << QStringList{"2", "3"};
    }

    void unaskedLinesNeverConfirmAContact()
    {
        QFETCH(QByteArrayList, answers);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, stored);
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 3);
        // Captured by reference, because takeFirst consumes one answer per contact in the order
        // they are offered.
        fixture.server.setScript([&answers](const Request &request) {
            if (request.type() == QLatin1String("login"))
                return FakeLiveServer::acknowledge(request);
            return Answer{answers.takeFirst()};
        });
        Uploader upload(fixture, [] { return true; });
        QVERIFY(upload.runCycle());
        QVERIFY2(upload.lines == lines, qPrintable(upload.lines.join(QLatin1Char('\n'))));
        QCOMPARE(fixture.storedDatetimes(QStringLiteral("K1ABC")), stored);
        QCOMPARE(fixture.server.connectionCount(), 1);
    }

    // Another program holds data.db's write lock while the server acknowledges:
    // the contact is delivered once, the others still go, and it is removed
    // once the lock is gone. One line tells how many wait, not one per cycle.
    void acknowledgedContactIsNeverSentAgain()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 3);
        Database locker;
        // A second connection to the same file. BEGIN IMMEDIATE on it takes the write lock that
        // the uploader's deletes need.
        locker.open(fixture.databasePath());
        bool holding = false;
        fixture.server.setScript([&](const Request &request) {
            // The lock is taken once, while W3 (the first contact offered) is acknowledged, so all
            // three deletes meet it.
            if (!holding && request.object.value(QStringLiteral("to")) == QStringLiteral("W3")) {
                locker.exec(QStringLiteral("BEGIN IMMEDIATE"));
                holding = true;
            }
            return FakeLiveServer::acknowledge(request);
        });
        Uploader upload(fixture);
        QList<QList<qint64>> awaiting;
        QObject::connect(&upload.uploader, &LiveUploader::awaitingRemovalChanged, &upload.uploader,
                         [&awaiting](const QList<qint64> &ids) {
                             // Sorted so the comparison does not depend on the order of the ids.
                             QList<qint64> sorted = ids;
                             std::sort(sorted.begin(), sorted.end());
                             awaiting.append(sorted);
                         });

        // Two cycles, at 0 and 5 s. All three are confirmed at 0 with one line about the wait, and
        // the cycle at 5 s neither writes nor sends again.
        const QStringList locked = upload.runCyclesFor(10);
        QVERIFY2(locked.size() == 4, qPrintable(locked.join(QLatin1Char('\n'))));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(locked.at(i),
                     QStringLiteral("0 Contact confirmed! (K1ABC x W%1) in 14025 (CW) at %1").arg(3 - i));
        QCOMPARE(
            locked.at(3),
            QStringLiteral("0 3 acknowledged contacts wait to be removed from data.db: database is locked"));
        QCOMPARE(fixture.server.requestsOfType(QStringLiteral("qso")).size(), 3);
        // The list of ids waiting for removal is announced once per cycle, here with all three ids
        // both times.
        QCOMPARE(awaiting, (QList<QList<qint64>>{{1, 2, 3}, {1, 2, 3}}));
        QCOMPARE(upload.uploader.awaitingRemoval().size(), 3);

        // With the lock gone, the cycle at 10 s removes the three contacts without sending them
        // again and announces an empty list.
        locker.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(upload.runCyclesFor(5),
                 QStringList{QStringLiteral("10 Removed 3 acknowledged contacts from data.db")});
        QCOMPARE(fixture.contactCount(), 0);
        QCOMPARE(fixture.server.requestsOfType(QStringLiteral("qso")).size(), 3);
        QCOMPARE(awaiting.last(), QList<qint64>{});
        QVERIFY(upload.uploader.awaitingRemoval().isEmpty());
    }

    // A delivered contact's row removed by someone else while its delete
    // waits leaves its id to the next contact stored: that one is still sent,
    // and the retried delete spares it.
    void reusedIdIsNotTakenForTheDeliveredContact()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        Database other;
        other.open(fixture.databasePath());
        bool holding = false;
        fixture.server.setScript([&](const Request &request) {
            if (request.type() == QLatin1String("login"))
                return FakeLiveServer::acknowledge(request);
            // Every contact after the first is refused, so the new contact stays stored for the
            // check below.
            if (holding)
                return Answer{"{\"type\":\"error\",\"code\":\"DUPE\",\"message\":\"Duplicate\"}\n"};
            // The lock is held from the first acknowledgement on, so the delete of contact 1 fails
            // and id 1 waits for removal.
            other.exec(QStringLiteral("BEGIN IMMEDIATE"));
            holding = true;
            return FakeLiveServer::acknowledge(request);
        });
        Uploader upload(fixture);
        QVERIFY(upload.runCycle());
        QCOMPARE(upload.uploader.awaitingRemoval(), QList<qint64>{1});

        other.exec(QStringLiteral("ROLLBACK"));
        other.exec(QStringLiteral("DELETE FROM [logs]"));
        fixture.addContacts(QStringLiteral("K1ABC"), 1, 2);
        // All rows are gone, so the contact added next receives id 1 again.
        QCOMPARE(other.query(QStringLiteral("SELECT [id] FROM [logs]")).first().value(QStringLiteral("id")),
                 QVariant(1));
        upload.clockMs += 5000;
        // The new contact is still sent although its id is the one waiting. The refusal keeps it,
        // and the retried delete leaves it in place.
        QVERIFY(upload.runCycle());
        const QList<Request> sent = fixture.server.requestsOfType(QStringLiteral("qso"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().object.value(QStringLiteral("to")).toString(), QStringLiteral("W2"));
        QCOMPARE(fixture.storedDatetimes(QStringLiteral("K1ABC")), QStringList{QStringLiteral("2")});
        QVERIFY(upload.uploader.awaitingRemoval().isEmpty());
    }

    // A reply that trickles in a byte at a time is cut at the reply cap, and
    // the cut is written once, not at every cycle.
    void tricklingReplyIsCut_data()
    {
        QTest::addColumn<QString>("trickled");
        QTest::addColumn<QString>("line");
        const QString noResponse = QStringLiteral("NO_RESPONSE ") + NoResponseText;
        QTest::newRow("login") << QStringLiteral("login")
                               << QStringLiteral("Login JSON failed (K1ABC): ") + noResponse;
        QTest::newRow("qso") << QStringLiteral("qso")
                             << QStringLiteral("Contact JSON failed (K1ABC): ") + noResponse;
    }

    void tricklingReplyIsCut()
    {
        QFETCH(QString, trickled);
        QFETCH(QString, line);
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        // Every wait well within the read time-out (400 ms), the whole reply
        // (19 bytes) about three times the cap.
        fixture.server.setScript([&trickled](const Request &request) {
            Answer answer = FakeLiveServer::acknowledge(request);
            // Only the request of this row's type trickles; the other is answered at once.
            if (request.type() == trickled)
                answer.byteEveryMs = 150;
            return answer;
        });
        Uploader upload(fixture);
        LiveServerOptions options = fixture.options();
        // 19 bytes at one per 150 ms take about 2.7 s, far past the 1000 ms cap.
        options.replyCapMs = 1000;
        upload.uploader.setOptions(options);

        // The cycles at 0 and 5 s both meet the cut, and only the first writes its line.
        QCOMPARE(upload.runCyclesFor(10), QStringList{QStringLiteral("0 ") + line});
        QCOMPARE(fixture.contactCount(), 1);
        // Each cut drops the connection, so the second cycle connects again and repeats the
        // trickled request.
        QCOMPARE(fixture.server.connectionCount(), 2);
        QCOMPARE(fixture.server.requestsOfType(trickled).size(), 2);
    }

    void noProfileWithAHashLeavesTheConnectionAlone()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        Uploader upload(fixture);
        QVERIFY(upload.runCycle());
        // Adding the same callsign again replaces its hash, here with the empty hash of a refused
        // login.
        fixture.addProfile(QStringLiteral("K1ABC"), QString(""));
        QVERIFY(upload.runCycle());
        // With no profile holding a hash, the second cycle sends nothing and leaves connection 0
        // open.
        QCOMPARE(fixture.server.requests().size(), 1);
        QCOMPARE(fixture.server.connectionCount(), 1);
        QVERIFY(fixture.server.isConnected(0));
        QCOMPARE(upload.lamps.last(), Lamp::LoginRefused);
    }

    void connectFailureEndsTheProfileLoop()
    {
        UploadFixture fixture;
        for (const QString &callsign :
             {QStringLiteral("A1A"), QStringLiteral("B2B"), QStringLiteral("C3C")}) {
            fixture.addProfile(callsign, QStringLiteral("h") + callsign);
            fixture.addContacts(callsign, 1);
        }
        // A port that was listened on and then closed, so connecting to it fails quickly.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        LiveServerOptions options = fixture.options();
        options.port = closed.serverPort();
        // Both ports point there, so developer mode cannot route around the failure.
        options.devModePort = closed.serverPort();
        closed.close();
        Uploader upload(fixture);
        upload.uploader.setOptions(options);

        QVERIFY(upload.runCycle());
        QVERIFY(upload.runCycle());
        // The failure ends the cycle at the first profile, so B2B and C3C write nothing and all
        // three contacts stay.
        QCOMPARE(upload.lines.size(), 1); // the second cycle repeats it: no line
        QVERIFY2(matches(upload.lines.first(), QStringLiteral("Login: Can't connect live server: *")),
                 qPrintable(upload.lines.first()));
        QCOMPARE(fixture.server.requests().size(), 0);
        QCOMPARE(fixture.contactCount(), 3);
        QCOMPARE(upload.lamps, (QList<Lamp::State>{Lamp::Disconnected, Lamp::Disconnected}));
    }

    // A contact refused for good over 10 minutes of 5 s cycles: offered at
    // 0 s, 60 s, 180 s and 420 s (one line each) instead of 120 times, while
    // the callsign's other contacts go at once. A restart offers it at once.
    void refusedContactWaitsAGrowingDelay()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        fixture.server.setScript([](const Request &request) {
            if (request.object.value(QStringLiteral("to")) == QStringLiteral("W1"))
                return Answer{"{\"type\":\"error\",\"code\":\"DUPE\",\"message\":\"Duplicate\"}\n"};
            return FakeLiveServer::acknowledge(request);
        });
        const QString refused = QStringLiteral("Server rejected QSO: DUPE - Duplicate");
        {
            Uploader upload(fixture);
            // Six cycles from 0 to 25 s: W1 is refused once, at 0.
            QCOMPARE(upload.runCyclesFor(30), QStringList{QStringLiteral("0 ") + refused});
            fixture.addContacts(QStringLiteral("K1ABC"), 1, 2);
            // Cycles from 30 to 595 s. W2 is new and goes at once, while W1 returns only after
            // delays of 1, 2 and 4 minutes. The next delay of 8 minutes would reach past 595 s.
            const QStringList later = upload.runCyclesFor(570);
            QCOMPARE(later,
                     (QStringList{QStringLiteral("30 Contact confirmed! (K1ABC x W2) in 14025 (CW) at 2"),
                                  QStringLiteral("60 ") + refused, QStringLiteral("180 ") + refused,
                                  QStringLiteral("420 ") + refused}));
            // Four offers of W1 and one of W2.
            QCOMPARE(fixture.server.requestsOfType(QStringLiteral("qso")).size(), 5);
        }
        // A new uploader starts with no delays, so W1 is offered at its first cycle.
        Uploader restarted(fixture);
        restarted.clockMs = 600000;
        QCOMPARE(restarted.runCyclesFor(5), QStringList{QStringLiteral("600 ") + refused});
        QCOMPARE(fixture.storedDatetimes(QStringLiteral("K1ABC")), QStringList{QStringLiteral("1")});
    }

    void refusalDelaysDoubleToHalfAnHour()
    {
        RefusalBackoff backoff;
        qint64 nowMs = 0;
        QList<qint64> delaysMin;
        // Seven refusals of id 7, each followed by stepping 1 s at a time until it is free. The
        // delays in whole minutes double from 1 and stop at 30 instead of 32.
        for (int refusal = 0; refusal < 7; ++refusal) {
            backoff.refused(7, nowMs);
            const qint64 from = nowMs;
            while (backoff.isHeld(7, nowMs))
                nowMs += 1000;
            delaysMin << (nowMs - from) / 60000;
            // Once the delay has passed, nothing is counted as held.
            QCOMPARE(backoff.heldCount(nowMs), 0);
        }
        QCOMPARE(delaysMin, (QList<qint64>{1, 2, 4, 8, 16, 30, 30}));
        backoff.forget(7);
        // forget drops the delay, so id 7 is free even at time 0.
        QVERIFY(!backoff.isHeld(7, 0));
    }

    // Refused contacts do not take the places of older ones in a cycle.
    void refusedContactsDoNotHoldBackOlderOnes()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 502);
        fixture.server.setScript([](const Request &request) {
            // Every contact except datetimes "1" and "2" is refused.
            if (request.type() == QLatin1String("qso") &&
                request.object.value(QStringLiteral("datetime")).toString().toInt() > 2)
                return Answer{"{\"type\":\"error\",\"code\":\"DUPE\",\"message\":\"Duplicate\"}\n"};
            return FakeLiveServer::acknowledge(request);
        });
        Uploader upload(fixture);
        QVERIFY(upload.runCycle());
        // The first cycle offers the 500 newest, 502 down to 3, and refuses them all.
        QCOMPARE(fixture.server.requestsOfType(QStringLiteral("qso")).size(), 500);
        upload.clockMs += 5000;
        QVERIFY(upload.runCycle());
        const QList<Request> sent = fixture.server.requestsOfType(QStringLiteral("qso"));
        QCOMPARE(sent.size(), 502);
        // Five seconds later the refused ones are still held, so their places go to "2" and "1",
        // the last sent. 500 refused contacts stay.
        QCOMPARE(sent.last().object.value(QStringLiteral("datetime")).toString(), QStringLiteral("1"));
        QCOMPARE(fixture.contactCount(), 500);
    }

    // A server stopped for a minute writes one connect line, not twelve; one
    // stopped for good writes one line per 10 minutes with the count, and a
    // server back in between makes the next failure show at once.
    void stoppedServerWritesItsLineOnce()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        LiveServerOptions stopped = fixture.options();
        // Both ports point at the closed one, so developer mode makes no difference.
        stopped.port = stopped.devModePort = closed.serverPort();
        closed.close();
        Uploader upload(fixture);
        upload.uploader.setOptions(stopped);

        const QString cannot = QStringLiteral("Login: Can't connect live server: *");
        // Twelve failing cycles from 0 to 55 s write only the first failure.
        QStringList lines = upload.runCyclesFor(60);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(matches(lines.first(), QStringLiteral("0 ") + cannot), qPrintable(lines.first()));

        upload.uploader.setOptions(fixture.options());
        QCOMPARE(upload.runCyclesFor(5),
                 QStringList{QStringLiteral("60 Contact confirmed! (K1ABC x W1) in 14025 (CW) at 1")});

        upload.uploader.setOptions(stopped);
        // Closing the open connection makes the next cycle connect to the stopped port again.
        fixture.server.closeAll();
        QTRY_COMPARE(upload.lamps.last(), Lamp::Disconnected);
        // 121 cycles from 65 to 665 s. The delivery in between lets the failure at 65 show at
        // once. The next line comes 10 minutes later at 665 and counts the 119 silent failures at
        // 70 to 660 s.
        lines = upload.runCyclesFor(605);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(matches(lines.at(0), QStringLiteral("65 ") + cannot), qPrintable(lines.at(0)));
        QVERIFY2(matches(lines.at(1), QStringLiteral("665 ") + cannot +
                                          QStringLiteral(" (119 more failed attempts in the last 10 min)")),
                 qPrintable(lines.at(1)));
        QCOMPARE(upload.lamps.last(), Lamp::Disconnected);
    }

    // A login that keeps failing the same way writes its line once; a new
    // text, a success in between or a new login writes it again.
    void repeatedLoginFailureWrittenOnce()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        QByteArray reply = "{\"type\":\"error\",\"code\":\"MAINT\",\"message\":\"Later\"}\n";
        // Captured by reference, so each change to reply below applies to the following logins.
        fixture.server.setScript([&reply](const Request &) { return Answer{reply}; });
        Uploader upload(fixture);
        const QString later = QStringLiteral("Login JSON failed (K1ABC): MAINT Later");
        // Cycles at 0, 5 and 10 s fail alike; only the first writes.
        QCOMPARE(upload.runCyclesFor(15), QStringList{QStringLiteral("0 ") + later});
        reply = "{\"type\":\"error\",\"code\":\"MAINT\",\"message\":\"Soon\"}\n";
        // A new message writes at 15 s, and the repeat at 20 s is silent.
        QCOMPARE(upload.runCyclesFor(10),
                 QStringList{QStringLiteral("15 Login JSON failed (K1ABC): MAINT Soon")});
        reply = "{\"type\":\"login_ok\"}\n";
        // At 25 s the login succeeds and writes nothing, but the earlier text will count as new
        // again.
        QCOMPARE(upload.runCyclesFor(5), QStringList{});
        reply = "{\"type\":\"error\",\"code\":\"MAINT\",\"message\":\"Later\"}\n";
        QCOMPARE(upload.runCyclesFor(10), QStringList{QStringLiteral("30 ") + later});
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H2"));
        // A new hash for the same callsign writes the failure again at 40 s.
        QCOMPARE(upload.runCyclesFor(5), QStringList{QStringLiteral("40 ") + later});
    }

    // Contacts no login serves: one line per callsign, again after 30 min
    // while they wait; a revoked login shows on the lamp until a new one is stored.
    void contactsWithoutLoginAreNamed()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addProfile(QStringLiteral("REVOKED"), QString(""));
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        fixture.addContacts(QStringLiteral("DL1XYZ"), 2, 2);
        fixture.addContacts(QStringLiteral("k1abc "), 1, 4);
        fixture.addContacts(QStringLiteral("REVOKED"), 1, 5);
        Uploader upload(fixture);

        const QStringList named{
            QStringLiteral(
                "2 contacts of DL1XYZ wait: no login for this callsign. Add one with Profiles → Add "
                "login."),
            QStringLiteral("1 contact of REVOKED waits: the live server refused the login of REVOKED. Log in "
                           "again with Profiles → Add login."),
            QStringLiteral("1 contact of k1abc waits: the login K1ABC differs in letter case. Set the own "
                           "callsign in the logging program to K1ABC.")};
        // 360 cycles from 0 to 1795 s. The waiting contacts are named only at 0. The contact with
        // "k1abc " is named as k1abc, without its blank.
        QStringList lines = upload.runCyclesFor(1800);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), QStringLiteral("0 Contact confirmed! (K1ABC x W1) in 14025 (CW) at 1"));
        // The regular expression "^" prefixes "0 " to each expected line.
        QCOMPARE(lines.mid(1), QStringList(named).replaceInStrings(QRegularExpression("^"), "0 "));
        // A profile with a refused login keeps the lamp at LoginRefused.
        QCOMPARE(upload.lamps.last(), Lamp::LoginRefused);

        // A new hash for REVOKED lets its contact go in the cycle at 1800 s.
        fixture.addProfile(QStringLiteral("REVOKED"), QStringLiteral("H-NEW"));
        lines = upload.runCyclesFor(5);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("1800 Contact confirmed! (REVOKED x W5) in 14025 (CW) at 5"));
        // At 1800 s, 30 minutes on, the two groups still waiting are named again. REVOKED's is
        // not, as it has just been delivered.
        QCOMPARE(lines.mid(1),
                 (QStringList{QStringLiteral("1800 ") + named.at(0), QStringLiteral("1800 ") + named.at(2)}));
        QCOMPARE(upload.lamps.last(), Lamp::Ok);
    }

    void portFollowsDeveloperModeAtConnect()
    {
        const LiveServerOptions defaults;
        // Which port is used depends on developer mode.
        QCOMPARE(defaults.portFor(false), quint16(8008));
        QCOMPARE(defaults.portFor(true), quint16(5432));
        QCOMPARE(defaults.contactPauseMs, 30);
        QCOMPARE(defaults.readTimeoutMs, 5000);
        QCOMPARE(defaults.replyCapMs, 30000);
        QCOMPARE(defaults.connectTimeoutMs, 5000);
        const QString host = qEnvironmentVariable("CORVELA_LIVE_HOST");
        QCOMPARE(LiveServerOptions::fromEnvironment().host,
                 host.isEmpty() ? QStringLiteral("live.corvela.net") : host);

        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        FakeLiveServer developerServer;
        LiveServerOptions options = fixture.options();
        options.devModePort = developerServer.port();
        std::atomic<bool> devMode{false};
        // The flag is atomic because the uploader's worker reads it through the lambda while the
        // test sets it.
        Uploader upload(fixture, [&devMode] { return devMode.load(); });
        upload.uploader.setOptions(options);

        QVERIFY(upload.runCycle());
        devMode = true;
        // Switching developer mode while connected keeps the open connection, so both logins reach
        // the main server.
        QVERIFY(upload.runCycle());
        QCOMPARE(fixture.server.requests().size(), 2);
        QCOMPARE(developerServer.connectionCount(), 0);

        fixture.server.closeAll();
        QTRY_COMPARE(upload.lamps.last(), Lamp::Disconnected);
        // Only a new connection picks the port, and after the close that is the developer-mode
        // port.
        QVERIFY(upload.runCycle());
        QCOMPARE(developerServer.requests().size(), 1);
        QCOMPARE(fixture.server.connectionCount(), 1);
    }

    void stopEndsAfterTheCurrentExchange()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 60);
        Uploader upload(fixture);
        LiveServerOptions options = fixture.options();
        // A short pause between contacts leaves a stop time to land between two exchanges.
        options.contactPauseMs = 30;
        upload.uploader.setOptions(options);
        QVERIFY(upload.uploader.startCycle());
        QTRY_VERIFY(upload.lines.size() >= 3);

        QElapsedTimer stopping;
        stopping.start();
        upload.uploader.stop();
        // stop() returns within 1.5 s while most of the 60 contacts still wait.
        QVERIFY(stopping.elapsed() < 1500);
        const qsizetype acknowledged = fixture.server.requestsOfType(QStringLiteral("qso")).size();
        QVERIFY(acknowledged < 60);
        // Each contact sent was acknowledged and removed, and each other one stays, so the stop
        // lands between exchanges.
        QCOMPARE(fixture.contactCount(), 60 - int(acknowledged));
        // After stop() no further cycle can start.
        QVERIFY(!upload.uploader.startCycle());
    }

    void stopCutsAWaitForAReply()
    {
        UploadFixture fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 1);
        // The contact gets no reply at all, so the uploader sits in the read wait when stop() is
        // called.
        fixture.server.setScript(scripted("{\"type\":\"login_ok\"}\n", After::Stay, "", After::Stay));
        Uploader upload(fixture);
        LiveServerOptions options = fixture.options();
        options.readTimeoutMs = 5000;
        upload.uploader.setOptions(options);
        QVERIFY(upload.uploader.startCycle());
        QTRY_COMPARE(fixture.server.requestsOfType(QStringLiteral("qso")).size(), 1);

        QElapsedTimer stopping;
        stopping.start();
        upload.uploader.stop();
        // stop() returns well before the 5 s read time-out would end the wait. The contact stays
        // stored.
        QVERIFY(stopping.elapsed() < 2500);
        QCOMPARE(fixture.contactCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUploadCycle)
#include "tst_uploadcycle.moc"
