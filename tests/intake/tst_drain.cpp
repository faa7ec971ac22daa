// The drain of the inbound buffer into logs through the real path: datagram,
// listener, buffer, drain pass, row and QSO line; the captured samples and
// the field shapes (lookups, several records, band names).

#include "IntakeRig.h"
#include "intake/ContactDecoding.h"
#include "intake/DrainPass.h"
#include "intake/RepeatedLines.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTest>

#include <thread>

namespace {

// Reads the "samples" array from samples/manifest.json in the test data directory; a file that
// cannot be opened or a missing key yields an empty array, which samples_data then rejects.
QJsonArray manifestSamples()
{
    QFile file(QDir(TestSupport::testDataDir()).filePath(QStringLiteral("samples/manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("samples")).toArray();
}

// Lists the twelve values of a manifest record in the column order of rig.rows(), so one expected
// row compares with one stored row; a key the record lacks gives an empty string.
QStringList recordFields(const QJsonObject &record)
{
    QStringList values;
    for (const char *column : {"contest", "datetime", "from", "to", "frequency", "mode", "RSTRecv", "RSTSent",
                               "EXCRecv", "EXCSent", "operator", "grid"})
        values << record.value(QLatin1String(column)).toString();
    return values;
}

// The row expected for IntakeRig::contact("SENTINEL"); the sentinel is sent first and stored last,
// so it closes the expected rows of samples and fieldDatagrams.
QStringList sentinelFields()
{
    return {"", "2024-01-15 18:30:05", "OWN", "SENTINEL", "14000", "CW", "599", "579", "", "", "", ""};
}

} // namespace

// Sends datagrams through IntakeRig, which listens, buffers and drains into a database, and checks
// the log lines and stored rows that result; some tests run DrainPass directly or start the client
// process.
class TestDrain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per manifest sample, named by its file, holding the sample's bytes as the datagram
    // and its manifest object as the expectation; QVERIFY2 names a sample whose file cannot be
    // opened.
    void samples_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonArray samples = manifestSamples();
        QVERIFY(!samples.isEmpty());
        for (const QJsonValue &value : samples) {
            const QJsonObject sample = value.toObject();
            const QString name = sample.value(QStringLiteral("file")).toString();
            QFile file(QDir(TestSupport::testDataDir()).filePath(QStringLiteral("samples/") + name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QTest::newRow(qPrintable(name)) << file.readAll() << sample;
        }
    }
    // The sentinel goes first, so the sample, being newer, is processed before it.
    void samples()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QJsonObject, expected);
        // Each row gets a fresh rig, so lines and rows hold only what this row sent.
        IntakeRig rig;
        rig.send(IntakeRig::contact(QStringLiteral("SENTINEL")));
        rig.send(datagram);
        // The sentinel's QSO line is written last, so once it appears the sample has already been
        // stored or dropped.
        QVERIFY(rig.waitForLine(IntakeRig::qsoLineOf(QStringLiteral("SENTINEL"))));

        QStringList lines;
        // The sample's messages come first in the expected lines; a dropped sample adds nothing
        // more, and a stored one adds its QSO line and one row.
        for (const QJsonValue &message : expected.value(QStringLiteral("messages")).toArray())
            lines << message.toString();
        QList<QStringList> rows;
        if (!expected.value(QStringLiteral("dropped")).toBool()) {
            lines << expected.value(QStringLiteral("qso_line")).toString();
            rows << recordFields(expected.value(QStringLiteral("record")).toObject());
        }
        // Both lists end with the sentinel's output, after everything the sample produced.
        QCOMPARE(rig.lines(), lines + QStringList{IntakeRig::qsoLineOf(QStringLiteral("SENTINEL"))});
        QCOMPARE(rig.rows(), rows + QList<QStringList>{sentinelFields()});
        // Empty fields must reach the table as empty text, not NULL, for the sample and the
        // sentinel alike; the count over both rows must be zero.
        const QString nulls = QStringLiteral(
            "SELECT COUNT(*) AS n FROM logs WHERE [contest] IS NULL OR [EXCRecv] IS NULL OR [grid] IS NULL");
        QCOMPARE(rig.engine().db().query(nulls).first().value("n").toInt(), 0);
    }

    // Five datagrams, two of them not plain contacts, are drained in one pass with developer mode
    // on, which shows the order of handling.
    void entriesAreStoredNewestFirst()
    {
        IntakeRig rig;
        rig.engine().enableDevMode();
        rig.send(IntakeRig::contact(QStringLiteral("A")));
        rig.send(QByteArrayLiteral("<mode:2>CW no contact here"));
        rig.send(IntakeRig::contact(QStringLiteral("B")));
        rig.send(QByteArrayLiteral("<cALl:2>DX"));
        rig.send(IntakeRig::contact(QStringLiteral("C")));
        // A was sent first, so its QSO line is the last one; waiting for it waits for the whole
        // pass.
        QVERIFY(rig.waitForLine(IntakeRig::qsoLineOf(QStringLiteral("A"))));

        // Developer mode writes this banner once per received datagram, five in all, ahead of
        // anything the drain writes.
        const QString received = QStringLiteral("----------------- UDP RECEIVED -----------------");
        const QString ruler(48, QLatin1Char('-'));
        // In developer mode each contact entry is echoed, then a ruler of 48 dashes, then its QSO
        // line.
        auto entry = [](const QString &call) { return QString::fromUtf8(IntakeRig::contact(call)); };
        // Newest first: C, then "<cALl:2>DX", whose call tag is read despite the letter case and
        // which lacks four fields, so it gives four messages and a drop line, then B and A;
        // "<mode:2>CW no contact here" has no call and leaves no line at all.
        const QStringList expected =
            QStringList{"Enabling developer mode..."} + QStringList(5, received) +
            QStringList{entry("C"),
                        ruler,
                        IntakeRig::qsoLineOf("C"),
                        "<cALl:2>DX",
                        ruler,
                        "Datetime not regonized (empty)",
                        "From not regonized (empty)",
                        "Mode not regonized (empty)",
                        "Frequency not regonized (empty)",
                        "Contact not stored (DX): date/time, own callsign, frequency, "
                        "mode, RST received and RST sent are empty",
                        entry("B"),
                        ruler,
                        IntakeRig::qsoLineOf("B"),
                        entry("A"),
                        ruler,
                        IntakeRig::qsoLineOf("A")};
        QCOMPARE(rig.lines(), expected);
        const QList<QStringList> rows = rig.rows();
        QCOMPARE(rows.size(), 3);
        // Index 3 is the [to] column; rows come in storing order, which is newest entry first.
        QCOMPARE((QStringList{rows[0][3], rows[1][3], rows[2][3]}), (QStringList{"C", "B", "A"}));
    }

    // Datagram shapes from the field: a call lookup, a header with two
    // records, a 10 m contact given by band name only. The sentinel goes first.
    void fieldDatagrams_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QStringList>>("rows");
        // A call lookup datagram writes no line and stores nothing, so only the sentinel comes
        // out.
        QTest::newRow("lookup") << "n1mm_lookupinfo.xml" << QStringList{} << QList<QStringList>{};
        // One datagram with a header and two records gives two lines and two rows, newest record
        // first; values keep the trailing blank that follows them, and only the older record
        // carries operator and grid.
        QTest::newRow("two records")
            << "wsjtx_two_records.adi"
            << QStringList{" - QSO: [2019-05-02 12:48:12] K1ABC  (7.048500  - FT8 ) RST -11 /-07 ",
                           " - QSO: [2019-05-02 12:45:24] AA8SW  (7.048500  - FT8 ) RST +0 /-13 "}
            << QList<QStringList>{{"", "2019-05-02 12:48:12", "SQ8BWM ", "K1ABC ", "7.048500 ", "FT8 ",
                                   "-11 ", "-07 ", "", "", "", ""},
                                  {"", "2019-05-02 12:45:24", "SQ8BWM ", "AA8SW ", "7.048500 ", "FT8 ", "+0 ",
                                   "-13 ", "", "", "W4GR ", "EM79 "}};
        // The frequency 28000 has no trailing blank, unlike the other values, because it comes
        // from the band name and not from the text.
        QTest::newRow("10 m by band name")
            << "band_only_10m.adi"
            << QStringList{" - QSO: [2026-11-07 14:15:30] PY2XX  (28000 - FT8 ) RST -09 /-05 "}
            << QList<QStringList>{{"", "2026-11-07 14:15:30", "SQ8BWM ", "PY2XX ", "28000", "FT8 ", "-09 ",
                                   "-05 ", "", "", "", ""}};
    }
    void fieldDatagrams()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, lines);
        QFETCH(QList<QStringList>, rows);
        QFile datagram(QDir(TestSupport::testDataDir()).filePath(QStringLiteral("field/") + file));
        QVERIFY(datagram.open(QIODevice::ReadOnly));
        IntakeRig rig;
        rig.send(IntakeRig::contact(QStringLiteral("SENTINEL")));
        rig.send(datagram.readAll());
        // The sentinel's line comes last, so the field datagram has been handled when it appears.
        QVERIFY(rig.waitForLine(IntakeRig::qsoLineOf(QStringLiteral("SENTINEL"))));
        QCOMPARE(rig.lines(), lines + QStringList{IntakeRig::qsoLineOf(QStringLiteral("SENTINEL"))});
        QCOMPARE(rig.rows(), rows + QList<QStringList>{sentinelFields()});
        // The engine's contact count must equal the stored rows, sentinel included; QTRY polls
        // until they match or the wait times out.
        QTRY_COMPARE(rig.engine().waitingStatus().contacts, rows.size() + 1);
    }

    // The second of three records fails to store: the entry comes back whole,
    // none of its records stored, and each is stored once later.
    void failureInsideAnEntryStoresEachRecordOnce()
    {
        IntakeRig rig;
        // The trigger aborts any insert whose [to] is B, which fails the middle record of the
        // entry below.
        rig.engine().db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON logs WHEN NEW.[to]='B' "
                                              "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
        const QString a = QString::fromUtf8(IntakeRig::contact(QStringLiteral("A")));
        const QString b = QString::fromUtf8(IntakeRig::contact(QStringLiteral("B")));
        const QString c = QString::fromUtf8(IntakeRig::contact(QStringLiteral("C")));
        // The three contacts are joined into one datagram, so they form a single buffered entry
        // with three records.
        rig.send((a + b + c).toUtf8());
        // The count is one because the single entry goes back to the buffer whole, although it
        // holds three records.
        QVERIFY(rig.waitForLine(
            QStringLiteral("Could not store 1 contact (refused by test); they wait for the next attempt")));
        // With the trigger gone, the next attempt can store the returned entry.
        rig.engine().db().exec(QStringLiteral("DROP TRIGGER refuse"));
        // If A or C had been stored in the failed pass, the retry would store it again, and the
        // order check below would see other rows.
        QVERIFY(rig.waitForRows(3));
        QStringList calls;
        for (const QStringList &row : rig.rows())
            calls << row[3];
        // The last record in the text is the newest, so C is stored first.
        QCOMPARE(calls, (QStringList{"C", "B", "A"}));
        QVERIFY(rig.waitForLine(IntakeRig::qsoLineOf(QStringLiteral("A"))));
        // C's QSO line appears once, so the failed pass wrote no line for it.
        QCOMPARE(rig.lines().count(IntakeRig::qsoLineOf(QStringLiteral("C"))), 1);
    }

    void callsignsSpelledLikeColumnsAreStoredAsText()
    {
        IntakeRig rig;
        // Callsigns that read like column names, SQL text with a quote, and a double-quoted name.
        for (const char *call : {"FROM", "TO", "x'); DROP TABLE logs; --", "\"MODE\""})
            rig.send(IntakeRig::contact(call));
        QVERIFY(rig.waitForRows(4));
        QStringList calls;
        for (const QStringList &row : rig.rows())
            calls << row[3];
        // Each callsign is stored exactly as sent, newest first, and the four rows show the table
        // is still there.
        QCOMPARE(calls, (QStringList{"\"MODE\"", "x'); DROP TABLE logs; --", "TO", "FROM"}));
    }

    // Another connection holds a write transaction beyond the busy time-out;
    // a datagram that arrives meanwhile waits behind the returned entries.
    void failedInsertLosesNothing()
    {
        IntakeRig rig({}, 500);
        // EARLY is stored before the lock is taken and stays the first row.
        rig.send(IntakeRig::contact(QStringLiteral("EARLY")));
        QVERIFY(rig.waitForRows(1));
        // A second connection opens the same file and holds the write lock with BEGIN IMMEDIATE,
        // so the drain's inserts wait out the busy time-out and fail.
        Database locker;
        locker.open(rig.databasePath());
        locker.exec(QStringLiteral("BEGIN IMMEDIATE"));
        for (const char *call : {"A", "B", "C"})
            rig.send(IntakeRig::contact(call));
        // All three are buffered first; the buffer then empties as a drain pass takes them out.
        QTRY_COMPARE(rig.engine().intake().inboundBuffer().size(), 3);
        QTRY_VERIFY(rig.engine().intake().inboundBuffer().isEmpty());
        // D arrives while the pass is blocked on the lock.
        rig.send(IntakeRig::contact(QStringLiteral("D")));

        const QString waiting =
            QStringLiteral("Could not store 3 contacts (database is locked); they wait for the next attempt");
        // The pass can block for the whole busy time-out, so the wait is longer than that.
        QVERIFY(rig.waitForLine(waiting, Database::BusyTimeoutMs + 5000));
        QStringList expected;
        for (const char *call : {"A", "B", "C", "D"})
            expected << QString::fromUtf8(IntakeRig::contact(call));
        // The returned entries go back oldest first, ahead of D, which came later, so the buffer
        // reads A, B, C, D.
        QCOMPARE(rig.engine().intake().inboundBuffer(), expected);
        // Committing releases the lock, so the next pass can store all four.
        locker.exec(QStringLiteral("COMMIT"));
        QVERIFY(rig.waitForRows(5, Database::BusyTimeoutMs + 5000));
        QStringList calls;
        for (const QStringList &row : rig.rows())
            calls << row[3];
        // EARLY was stored in its own pass; the next pass stores D, C, B, A, newest first.
        QCOMPARE(calls, (QStringList{"EARLY", "D", "C", "B", "A"}));
    }

    // A pass whose insert of one contact fails (a trigger refuses it): the
    // newer entries are stored with their lines, decoded ahead or not; that
    // entry and every older one come back oldest first, without a line.
    void failedInsertReturnsTheUnstoredInOrder_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("stored");   // in the order of storing
        QTest::addColumn<QStringList>("unstored"); // "-": the entry without a contact
        // X matches no callsign, so all five contacts are stored newest first and nothing comes
        // back.
        QTest::newRow("none refused") << "X" << QStringList{"E", "D", "C", "B", "A"} << QStringList{};
        // E is handled first and refused, so nothing is stored and all six entries come back
        // oldest first, the entry without a contact among them.
        QTest::newRow("newest") << "E" << QStringList{} << QStringList{"A", "B", "-", "C", "D", "E"};
        // E and D are stored before C fails; C and everything older come back, including the entry
        // without a contact.
        QTest::newRow("middle") << "C" << QStringList{"E", "D"} << QStringList{"A", "B", "-", "C"};
        // Only A comes back; the entry without a contact is newer than A, so it was handled before
        // the failure and is not returned.
        QTest::newRow("oldest") << "A" << QStringList{"E", "D", "C", "B"} << QStringList{"A"};
    }
    void failedInsertReturnsTheUnstoredInOrder()
    {
        QFETCH(QString, refused);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, unstored);
        // An interval of 600000 ms keeps the rig's own drain from running while the pass below is
        // driven by hand.
        IntakeRig rig({}, 600000);
        rig.engine().db().exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON logs WHEN NEW.[to]='%1' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(refused));
        auto entry = [](const QString &call) {
            return call == QLatin1String("-") ? QStringLiteral("<mode:2>CW no contact here")
                                              : QString::fromUtf8(IntakeRig::contact(call));
        };
        QList<ReceivedStore::Entry> entries;
        for (const char *call : {"A", "B", "-", "C", "D", "E"})
            entries.append({0, entry(QLatin1String(call))});

        // Developer mode is off, so the log gets QSO lines only and no echoed entries.
        const std::atomic<bool> devMode{false};
        RepeatedLines drops(rig.engine().log());
        DrainOutcome outcome;
        // The pass runs on its own thread against the rig's database file and is joined before
        // anything is checked.
        std::thread worker([&] {
            outcome = DrainPass(rig.databasePath(), rig.engine().log(), drops, devMode).run(entries);
        });
        worker.join();
        // Delivers the events the worker queued for the main thread, so the lines it logged are in
        // rig.lines() before the comparison.
        QCoreApplication::sendPostedEvents();

        QStringList lines;
        for (const QString &call : stored)
            lines << IntakeRig::qsoLineOf(call);
        QCOMPARE(rig.lines(), lines);
        QStringList calls;
        for (const QStringList &row : rig.rows())
            calls << row[3];
        QCOMPARE(calls, stored);
        QStringList expected;
        for (const QString &call : unstored)
            expected << entry(call);
        QStringList returned;
        for (const ReceivedStore::Entry &back : outcome.unstored)
            returned << back.text;
        QCOMPARE(returned, expected);
        // The failure text carries the trigger's message exactly when some entry came back.
        QCOMPARE(outcome.failure.contains(QStringLiteral("refused")), !unstored.isEmpty());
    }

    void steadyStreamIsStoredWhileItLasts()
    {
        // A 1000 ms drain interval, which the 200 ms stream below never leaves quiet.
        IntakeRig rig({}, 1000);
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        // One datagram every 200 ms never leaves the 1000 ms drain interval
        // quiet, yet the oldest entry must not wait much beyond the maximum delay.
        const bool stored = TestSupport::waitUntil(
            [&] {
                // Each poll sends one more contact, DX1, DX2 and so on, until the first row is
                // stored or the time runs out.
                if (!rig.rows().isEmpty())
                    return true;
                rig.send(IntakeRig::contact(QStringLiteral("DX%1").arg(++sent)));
                return false;
            },
            Intake::MaxDrainDelayMs + 3000, 200);
        QVERIFY2(stored, "nothing stored while the stream ran");
        // The first row must come within two seconds past the maximum delay, so steady traffic
        // cannot postpone the drain without end.
        QVERIFY(clock.elapsed() < Intake::MaxDrainDelayMs + 2000);
    }

    void shutdownStoresTheBuffer()
    {
        // With a 600000 ms interval, only the shutdown drains the buffer.
        IntakeRig rig({}, 600000);
        for (const char *call : {"A", "B", "C"})
            rig.send(IntakeRig::contact(call));
        // All three must be buffered before shutdown, so that the shutdown alone stores them.
        QTRY_COMPARE(rig.engine().intake().inboundBuffer().size(), 3);
        // The lines are checked right after this call without any wait, so shutdown must finish
        // storing before it returns.
        rig.engine().shutdown();
        QCOMPARE(rig.lines(), (QStringList{IntakeRig::qsoLineOf("C"), IntakeRig::qsoLineOf("B"),
                                           IntakeRig::qsoLineOf("A")}));
        // A separate connection confirms that the three rows are on disk.
        Database db;
        db.open(rig.databasePath());
        QCOMPARE(db.query(QStringLiteral("SELECT COUNT(*) AS n FROM logs")).first().value("n").toInt(), 3);
    }

    // Every contact that the client relayed had been buffered before SIGTERM.
    void sigtermStoresTheBuffer()
    {
#ifdef Q_OS_WIN
        QSKIP("SIGTERM to a client process is Linux's; the Windows session end has its own black-box test");
#endif
        TestSupport::ClientProcess client;
        // The port the client listens on for contacts.
        const quint16 port = TestSupport::freeUdpPort();
        QVERIFY(port != 0);
        QUdpSocket relayReceiver;
        // Receives what the client relays, on a port the system picks.
        QVERIFY(relayReceiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // A version 2 database whose config points the client at the listening port and turns
        // relaying on, with 'Y' and the receiver's port; the client upgrades it when it starts.
        TestSupport::writeDatabase(
            client.databasePath(),
            {"CREATE TABLE [version] ([number] INTEGER)", "INSERT INTO version VALUES (2)",
             "CREATE TABLE [logs] ([id] INTEGER, [contest] TEXT, [datetime] TEXT, [from] TEXT, [to] TEXT,"
             " [frequency] TEXT, [mode] TEXT, [RSTRecv] TEXT, [RSTSent] TEXT, [EXCRecv] TEXT, [EXCSent] TEXT,"
             " PRIMARY KEY ([id]))",
             "CREATE TABLE [profiles] ([callsign] TEXT, [hash] TEXT, PRIMARY KEY ([callsign]))",
             "CREATE TABLE [config] ([QSOBroadcastPort] INTEGER, [ProxyUDP] TEXT, [ProxyUDPPort] INTEGER)",
             QStringLiteral("INSERT INTO config VALUES (%1, 'Y', %2)")
                 .arg(port)
                 .arg(relayReceiver.localPort())});
        client.start();
        // Contacts are sent only after the upgrade message, once the client is running.
        QVERIFY(client.waitForOutput(QStringLiteral("Database successfully upgraded to version 5")));

        QUdpSocket sender;
        int sent = 0;
        // Sends LAST0, LAST1 and so on every 20 ms until the first relayed datagram comes back,
        // for at most 10 s.
        TestSupport::waitUntil(
            [&] {
                if (relayReceiver.hasPendingDatagrams())
                    return true;
                sender.writeDatagram(IntakeRig::contact(QStringLiteral("LAST%1").arg(sent++)),
                                     QHostAddress(QHostAddress::LocalHost), port);
                return false;
            },
            10000, 20);
        // The client stopped by SIGTERM must exit with code 0.
        QCOMPARE(client.terminate(), 0);
        QStringList relayed;
        // Collects the call tag of every relayed contact; each one was buffered before the signal.
        while (relayReceiver.hasPendingDatagrams()) {
            const QString contact = QString::fromUtf8(relayReceiver.receiveDatagram().data());
            relayed << getTagValue(contact, QStringLiteral("call"));
        }
        QVERIFY(!relayed.isEmpty());
        Database db;
        db.open(client.databasePath());
        QStringList stored;
        for (const Database::Row &row : db.query(QStringLiteral("SELECT [to] FROM logs")))
            stored << row.value("to").toString();
        // Every relayed callsign must be in the logs table, and its QSO line must be in the
        // client's output.
        for (const QString &call : relayed) {
            QVERIFY2(stored.contains(call), qPrintable(call));
            QVERIFY(client.output().contains(IntakeRig::qsoLineOf(call)));
        }
    }
};

// Runs the test slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDrain)
#include "tst_drain.moc"
