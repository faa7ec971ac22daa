// The "Waiting contacts" window headless: why each contact waits, from a seeded
// data.db and a scripted live server; the filter; paging and refreshes that
// keep the selection; offer again now; delete after a confirmation; the ADIF
// export read back field by field; the trouble notices; the lamps in words.

#include "app/engine/AdifExport.h"
#include "app/engine/ClientEngine.h"
#include "app/engine/WaitingContactsModel.h"
#include "app/ui/ActivityLogView.h"
#include "app/ui/Confirmation.h"
#include "app/ui/FrmMain.h"
#include "app/ui/StatusLamp.h"
#include "app/ui/WaitingContactsWindow.h"
#include "store/ContactStore.h"
#include "support/WaitUntil.h"
#include "upload/UploadFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using Answer = FakeLiveServer::Answer;
using Request = FakeLiveServer::Request;

namespace {

// The fields of an ADIF text, read as other programs read them: the length
// counts bytes of UTF-8.
struct AdifFile
{
    // The bytes before "<EOH>", marker excluded; headerField reads values from here.
    QByteArray header;
    // One map per record, keyed by the upper-cased field name, with each value decoded from UTF-8.
    QList<QMap<QByteArray, QString>> records;
};

// Starting after "<EOH>", each '<' opens a tag. A tag named EOR, in any case, closes the current
// record; any other tag is "name:length", and the value is the next length bytes, not characters.
// Blanks between fields are skipped because the search resumes at the next '<'. For example, in
// "<CALL:4>W1AW" the value is the four bytes after '>'. A record not closed by EOR is never
// appended, so it is lost.
AdifFile parseAdif(const QByteArray &bytes)
{
    AdifFile file;
    const qsizetype headerEnd = bytes.indexOf("<EOH>");
    file.header = bytes.left(headerEnd);
    QMap<QByteArray, QString> record;
    // Skips the five bytes of "<EOH>" itself.
    qsizetype at = headerEnd + 5;
    while ((at = bytes.indexOf('<', at)) >= 0) {
        const qsizetype close = bytes.indexOf('>', at);
        const QByteArray tag = bytes.mid(at + 1, close - at - 1);
        at = close + 1;
        if (tag.toUpper() == "EOR") {
            file.records.append(record);
            record.clear();
            continue;
        }
        const QList<QByteArray> parts = tag.split(':');
        // A tag with no colon gives an empty second part, so its length is 0 and its value is
        // empty.
        const int length = parts.value(1).toInt();
        // The value is cut by bytes before it is decoded, so a multi-byte character consumes as
        // many bytes as its length field counts.
        record.insert(parts.first().toUpper(), QString::fromUtf8(bytes.mid(at, length)));
        at += length;
    }
    return file;
}

// The value of `name` in the header, read the same way.
QString headerField(const QByteArray &header, const QByteArray &name)
{
    // Matches "<NAME:" case-sensitively and returns an empty string when the field is absent. The
    // length text starts name.size()+2 bytes after '<', covering '<' and ':'; for "<ADIF_VER:5>"
    // that is at+10, and the length is 5.
    const qsizetype at = header.indexOf('<' + name + ':');
    if (at < 0)
        return {};
    const qsizetype close = header.indexOf('>', at);
    const int length = header.mid(at + name.size() + 2, close - at - name.size() - 2).toInt();
    return QString::fromUtf8(header.mid(close + 1, length));
}

// "Own call", "Worked call", ... "Why it waits" of every row.
QStringList rowTexts(const QAbstractItemModel &model, int column)
{
    // Only the rows loaded so far are read, so for the paged model this is at most the fetched
    // pages.
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, column).data().toString());
    return texts;
}

// Returns the reason from the first row whose worked call matches exactly; "<no row>" makes a
// missing contact readable in a failed comparison.
QString reasonOf(const QAbstractItemModel &model, const QString &worked)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, WaitingContactsModel::WorkedCall).data().toString() == worked)
            return model.index(row, WaitingContactsModel::Reason).data().toString();
    }
    return QStringLiteral("<no row>");
}

qint64 storedId(Database &db, const QString &worked)
{
    // The page returned for the callsign may hold other rows, so only an exact match on the worked
    // call is taken; 0 means none was found.
    for (const StoredContact &stored : ContactStore::page(db, worked, 0, 10)) {
        if (stored.contact.to == worked)
            return stored.id;
    }
    return 0;
}

void addContact(UploadFixture &fixture, const ContactRecord &record)
{
    // Each call opens its own Database on the fixture's file and inserts one record through the
    // store's Inserter, beside the engine's own connection.
    Database db;
    db.open(fixture.databasePath());
    ContactStore::Inserter(db).insert(record);
}

// One upload cycle of the engine, awaited.
bool runCycle(ClientEngine &engine)
{
    // false means no cycle began; otherwise it waits until the engine stops sending, and
    // waitUntil's result tells whether that happened in time.
    if (!engine.uploader().startCycle())
        return false;
    return TestSupport::waitUntil([&engine] { return !engine.isSending(); });
}

// Selects the rows of these worked callsigns in the window's table.
void selectWorked(QTableView *table, const QStringList &worked)
{
    // The old selection is cleared first, so only the named callsigns end up selected, each as a
    // whole row.
    table->clearSelection();
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (worked.contains(table->model()->index(row, WaitingContactsModel::WorkedCall).data().toString()))
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace

class TestWaitingContacts : public QObject
{
    Q_OBJECT

private:
    // The fixture is declared before the engine, so it exists when the engine is built from its
    // database path, and it is destroyed after the engine has shut down.
    struct Rig
    {
        Rig()
            : engine(fixture.databasePath())
        {
            // The engine's log is not echoed to stdout, and the database is started before the
            // uploader gets the fixture's options.
            engine.log().setEchoToStdout(false);
            engine.startDatabase();
            engine.uploader().setOptions(fixture.options());
            // The drain does not take what the tests buffer.
            engine.intake().setDrainInterval(60 * 60 * 1000);
        }
        ~Rig() { engine.shutdown(); }
        UploadFixture fixture;
        ClientEngine engine;
    };

private Q_SLOTS:
    // Every reason in words, from what the store, the profiles, the server's
    // refusals, the delivered set and the inbound buffer say.
    void eachContactSaysWhyItWaits()
    {
        Rig rig;
        UploadFixture &fixture = rig.fixture;
        // Three logins: the server refuses the one with hash H2 (REF1), refuses the contact to
        // W1DUP with DUPE, and acknowledges everything else.
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addProfile(QStringLiteral("REF1"), QStringLiteral("H2"));
        fixture.addProfile(QStringLiteral("K2LC"), QStringLiteral("H3"));
        fixture.server.setScript([](const Request &request) {
            if (request.type() == QLatin1String("login") &&
                request.object.value(QStringLiteral("password")).toString() == QLatin1String("H2"))
                return Answer{"{\"type\":\"error\",\"code\":\"AUTH_FAILED\",\"message\":\"Bad hash\"}\n"};
            if (request.object.value(QStringLiteral("to")).toString() == QLatin1String("W1DUP"))
                return Answer{"{\"type\":\"error\",\"code\":\"DUPE\",\"message\":\"Duplicate\"}\n"};
            return FakeLiveServer::acknowledge(request);
        });
        auto contact = [&fixture](const char *from, const char *to) {
            ContactRecord record;
            record.from = QString::fromLatin1(from);
            record.to = QString::fromLatin1(to);
            record.datetime = QStringLiteral("2026-10-07 08:48:27");
            record.frequency = QStringLiteral("14025");
            record.mode = QStringLiteral("CW");
            addContact(fixture, record);
        };
        // Five contacts exist before the cycle. DL1XYZ has no profile, and "k2lc" differs only in
        // case from the K2LC profile, which yields its own reason.
        contact("K1ABC", "W1DUP");
        contact("K1ABC", "W1OK");
        contact("DL1XYZ", "W2NONE");
        contact("REF1", "W3REF");
        contact("k2lc", "W4CASE");

        // The two timestamps bracket the cycle, so the retry minute of the refused contact must
        // come from one of them.
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(runCycle(rig.engine));
        const QDateTime after = QDateTime::currentDateTime();
        // After the cycle one K1ABC contact is left: W1OK was acknowledged and removed, while the
        // refused W1DUP stays.
        QCOMPARE(fixture.contactCount(QStringLiteral("K1ABC")), 1);
        // These two are added after the cycle, so neither has been offered yet.
        contact("K1ABC", "W5NEXT");
        contact("K1ABC", "W6DELIVERED");
        rig.engine.refreshWaiting();
        // What the upload side reports after a cycle whose delete failed.
        Q_EMIT rig.engine.uploader().awaitingRemovalChanged(
            {storedId(rig.engine.db(), QStringLiteral("W6DELIVERED"))});
        // The datagram goes into the inbound buffer and stays there, because the drain runs only
        // once an hour; that gives W7RECV its "not yet stored" reason.
        rig.engine.intake().UDPServerUDPRead(
            "<call:6>W7RECV <station_callsign:5>K1ABC <qso_date:8>20261007 <time_on:6>084900 "
            "<freq:6>14.025 <mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>");

        WaitingContactsModel model(rig.engine);
        model.setFilter({});
        // The newest contact is at the top, with the buffered one above everything stored.
        QCOMPARE(rowTexts(model, WaitingContactsModel::WorkedCall),
                 (QStringList{"W7RECV", "W6DELIVERED", "W5NEXT", "W4CASE", "W3REF", "W2NONE", "W1DUP"}));
        QCOMPARE(reasonOf(model, QStringLiteral("W7RECV")), QStringLiteral("received; not yet stored"));
        QCOMPARE(reasonOf(model, QStringLiteral("W6DELIVERED")),
                 QStringLiteral("delivered; waiting to be removed"));
        QCOMPARE(reasonOf(model, QStringLiteral("W5NEXT")), QStringLiteral("next upload"));
        QCOMPARE(reasonOf(model, QStringLiteral("W4CASE")),
                 QStringLiteral("the login is K2LC: set the own callsign in the logging program"));
        QCOMPARE(reasonOf(model, QStringLiteral("W3REF")), QStringLiteral("login refused: log in again"));
        QCOMPARE(reasonOf(model, QStringLiteral("W2NONE")), QStringLiteral("no login for this callsign"));
        const QString refused = QStringLiteral("refused by the server: DUPE Duplicate; offered again at ");
        // The retry is shown as HH:mm, 60 s after the refusal. Two candidate minutes cover a cycle
        // that crosses a minute boundary.
        const QStringList times{before.addSecs(60).toString(QStringLiteral("HH:mm")),
                                after.addSecs(60).toString(QStringLiteral("HH:mm"))};
        const QString dupe = reasonOf(model, QStringLiteral("W1DUP"));
        QVERIFY2(dupe.startsWith(refused) && times.contains(dupe.mid(refused.size())), qPrintable(dupe));

        // The other columns, as stored; the band beside a frequency.
        const QModelIndex row = model.index(2, 0);
        QCOMPARE(row.siblingAtColumn(WaitingContactsModel::OwnCall).data().toString(),
                 QStringLiteral("K1ABC"));
        QCOMPARE(row.siblingAtColumn(WaitingContactsModel::DateTime).data().toString(),
                 QStringLiteral("2026-10-07 08:48:27"));
        QCOMPARE(row.siblingAtColumn(WaitingContactsModel::Frequency).data().toString(),
                 QStringLiteral("14025 (20m)"));
        QCOMPARE(row.siblingAtColumn(WaitingContactsModel::Mode).data().toString(), QStringLiteral("CW"));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("worked");
        // Filtering is case-insensitive and matches the worked or the own call; blanks are
        // trimmed, and '_' and '%' are plain characters, so "%" matches no callsign. Results are
        // newest first, the reverse of insertion: "w1" matches W10 and W1 but not W_1, and "dl1"
        // finds DL2AB through its own call.
        QTest::newRow("none") << QString() << QStringList{"W_1", "DL2AB", "W10", "W1"};
        QTest::newRow("worked, other case") << QStringLiteral("w1") << QStringList{"W10", "W1"};
        QTest::newRow("own callsign") << QStringLiteral("dl1") << QStringList{"DL2AB"};
        QTest::newRow("blanks around") << QStringLiteral(" W10 ") << QStringList{"W10"};
        QTest::newRow("wildcards are letters") << QStringLiteral("_") << QStringList{"W_1"};
        QTest::newRow("percent matches nothing") << QStringLiteral("%") << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, worked);
        Rig rig;
        for (const auto &[from, to] :
             {std::pair{"K1ABC", "W1"}, {"K1ABC", "W10"}, {"DL1XYZ", "DL2AB"}, {"K1ABC", "W_1"}}) {
            ContactRecord record;
            record.from = QString::fromLatin1(from);
            record.to = QString::fromLatin1(to);
            addContact(rig.fixture, record);
        }
        WaitingContactsModel model(rig.engine);
        model.setFilter(filter);
        QCOMPARE(rowTexts(model, WaitingContactsModel::WorkedCall), worked);
    }

    // Pages of 200 through the store; a refresh after contacts came and went
    // keeps the selected rows selected and loads as many rows as before.
    void pagesAndARefreshKeepTheSelection()
    {
        Rig rig;
        // 450 contacts load in pages of 200: 200, then 400, then all 450, after which nothing more
        // can be fetched.
        rig.fixture.addContacts(QStringLiteral("K1ABC"), 450);
        WaitingContactsModel model(rig.engine);
        QItemSelectionModel selection(&model);
        model.setFilter({});
        QCOMPARE(model.rowCount(), 200);
        QVERIFY(model.canFetchMore());
        model.fetchMore();
        QCOMPARE(model.rowCount(), 400);
        model.fetchMore();
        QCOMPARE(model.rowCount(), 450);
        QVERIFY(!model.canFetchMore());
        // Newest first, so the top row is W450 and the oldest, W1, is last.
        QCOMPARE(model.index(0, WaitingContactsModel::WorkedCall).data().toString(), QStringLiteral("W450"));

        // Row 100 is selected; rows 0, 5 and 300 are removed, and three newer contacts are added.
        const qint64 selectedId = model.idAt(100);
        selection.select(model.index(100, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ContactStore::removeIds(rig.engine.db(), {model.idAt(0), model.idAt(5), model.idAt(300)});
        rig.fixture.addContacts(QStringLiteral("K1ABC"), 3, 451);
        // The refresh reloads 450 rows, as many as were loaded before, not just one page. The
        // selection follows the id: two removed rows above it and three new ones at the top move
        // it from row 100 to row 101.
        QVERIFY(model.refresh());
        QCOMPARE(model.rowCount(), 450);
        QCOMPARE(selection.selectedRows().size(), 1);
        QCOMPARE(model.idAt(selection.selectedRows().first().row()), selectedId);
        QCOMPARE(model.index(0, WaitingContactsModel::WorkedCall).data().toString(), QStringLiteral("W453"));
        // W1 at row 449 shows that the refresh reached the oldest contact.
        QCOMPARE(model.index(449, WaitingContactsModel::WorkedCall).data().toString(), QStringLiteral("W1"));
    }

    // A refused contact waits out its delay; "Offer again now" sends it in the
    // next cycle.
    void offerAgainNowSendsInTheNextCycle()
    {
        Rig rig;
        UploadFixture &fixture = rig.fixture;
        fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        fixture.addContacts(QStringLiteral("K1ABC"), 2);
        int refusals = 0;
        // Only the first offer of W1 is refused. The second cycle does not send it again because
        // of the retry delay, while W2 was acknowledged in the first cycle, which leaves one
        // contact in the store.
        fixture.server.setScript([&refusals](const Request &request) {
            if (request.object.value(QStringLiteral("to")).toString() == QLatin1String("W1") &&
                refusals++ == 0)
                return Answer{"{\"type\":\"error\",\"code\":\"DUPE\",\"message\":\"Duplicate\"}\n"};
            return FakeLiveServer::acknowledge(request);
        });
        auto offersOfW1 = [&fixture] {
            int offers = 0;
            for (const Request &request : fixture.server.requestsOfType(QStringLiteral("qso")))
                offers += request.object.value(QStringLiteral("to")).toString() == QLatin1String("W1");
            return offers;
        };
        QVERIFY(runCycle(rig.engine));
        QVERIFY(runCycle(rig.engine));
        QCOMPARE(offersOfW1(), 1);
        QCOMPARE(fixture.contactCount(), 1);

        WaitingContactsWindow window(rig.engine);
        window.show();
        auto *table = window.findChild<QTableView *>(QStringLiteral("contactsTable"));
        // QTRY waits for the window's model to show the refusal before the row is selected.
        QTRY_VERIFY(reasonOf(*table->model(), QStringLiteral("W1")).startsWith(QStringLiteral("refused")));
        selectWorked(table, {QStringLiteral("W1")});
        // The button clears the delay, so the reason becomes "next upload"; the next cycle's offer
        // is acknowledged, the store empties, and so does the table.
        window.findChild<QPushButton *>(QStringLiteral("offerAgainButton"))->click();
        QTRY_COMPARE(reasonOf(*table->model(), QStringLiteral("W1")), QStringLiteral("next upload"));
        QVERIFY(runCycle(rig.engine));
        QCOMPARE(offersOfW1(), 2);
        QCOMPARE(fixture.contactCount(), 0);
        QTRY_COMPARE(table->model()->rowCount(), 0);
    }

    void deleteAsksAndRemovesExactlyTheSelected_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QStringList>("left");
        // W2 and W4 are selected. Yes removes exactly those two; No leaves all five. The store,
        // the table and the waiting count must all agree.
        QTest::newRow("yes") << QMessageBox::Yes << QStringList{"W5", "W3", "W1"};
        QTest::newRow("no") << QMessageBox::No << QStringList{"W5", "W4", "W3", "W2", "W1"};
    }
    void deleteAsksAndRemovesExactlyTheSelected()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QStringList, left);
        Rig rig;
        rig.fixture.addContacts(QStringLiteral("K1ABC"), 5);
        // The count is refreshed first, so the waiting status starts at 5.
        rig.engine.refreshWaiting();
        WaitingContactsWindow window(rig.engine);
        window.show();
        auto *table = window.findChild<QTableView *>(QStringLiteral("contactsTable"));
        QCOMPARE(table->model()->rowCount(), 5);
        selectWorked(table, {QStringLiteral("W2"), QStringLiteral("W4")});
        Confirmation::setNextAnswer(answer);
        window.findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
        QCOMPARE(rig.fixture.storedDatetimes(QStringLiteral("K1ABC")).size(), left.size());
        QCOMPARE(rowTexts(*table->model(), WaitingContactsModel::WorkedCall), left);
        QCOMPARE(rig.engine.waitingStatus().contacts, qint64(left.size()));
    }

    // The file other programs read: header, then each contact's fields with
    // their lengths in UTF-8 bytes; the selected contacts, or all.
    void exportReadsBackFieldByField()
    {
        Rig rig;
        ContactRecord full;
        full.contest = QStringLiteral("CQ-WW-CW");
        full.datetime = QStringLiteral("2026-10-07 08:48:27");
        // The full record has trailing blanks in its own call and frequency and non-ASCII
        // exchanges; the sparse one has a datetime that does not parse and no optional fields.
        full.from = QStringLiteral("SQ8BWM ");
        full.to = QStringLiteral("SP9XYZ");
        full.frequency = QStringLiteral("14.2500 ");
        full.mode = QStringLiteral("CW");
        full.RSTRecv = QStringLiteral("599");
        full.RSTSent = QStringLiteral("579");
        full.EXCRecv = QStringLiteral("Łódź 15");
        full.EXCSent = QStringLiteral("Zürich");
        full.operatorCall = QStringLiteral("SQ8BWM");
        full.grid = QStringLiteral("KO02MF");
        addContact(rig.fixture, full);
        ContactRecord sparse;
        sparse.datetime = QStringLiteral("not a date");
        sparse.from = QStringLiteral("K1ABC");
        sparse.to = QStringLiteral("W1AW");
        sparse.frequency = QStringLiteral("7000");
        sparse.mode = QStringLiteral("SSB");
        addContact(rig.fixture, sparse);

        WaitingContactsWindow window(rig.engine);
        window.show();
        auto *table = window.findChild<QTableView *>(QStringLiteral("contactsTable"));
        QTemporaryDir dir;
        QSignalSpy exported(&window, &WaitingContactsWindow::exportFinished);
        // Returns an empty string on success, the failure message from exportFinished otherwise,
        // and "no export" when exportAdif did not start or no result came within 10 s.
        auto exportTo = [&](const QString &path) {
            exported.clear();
            if (!window.exportAdif(path) || !exported.wait(10000))
                return QStringLiteral("no export");
            return exported.first().at(0).toBool() ? QString() : exported.first().at(1).toString();
        };
        const QString all = dir.filePath(QStringLiteral("all.adi"));
        QCOMPARE(exportTo(all), QString());
        QFile file(all);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const AdifFile adif = parseAdif(file.readAll());
        QVERIFY(adif.header.startsWith("Corvela Client 3.2 "));
        QCOMPARE(headerField(adif.header, "ADIF_VER"), QStringLiteral("3.1.4"));
        QCOMPARE(headerField(adif.header, "PROGRAMID"), QStringLiteral("Corvela Client"));
        QCOMPARE(headerField(adif.header, "PROGRAMVERSION"), QStringLiteral("3.2"));
        // Newest first, so the sparse contact is record 0. It has no QSO_DATE or TIME_ON because
        // its datetime does not parse, its empty fields are left out, and 7000 is read as kHz,
        // which gives 7.000000 and 40m.
        QCOMPARE(adif.records.size(), 2);
        const QMap<QByteArray, QString> expectedSparse{{"CALL", "W1AW"},
                                                       {"STATION_CALLSIGN", "K1ABC"},
                                                       {"FREQ", "7.000000"},
                                                       {"BAND", "40m"},
                                                       {"MODE", "SSB"}};
        QCOMPARE(adif.records.at(0), expectedSparse);
        // Blanks are trimmed from STATION_CALLSIGN and FREQ, the datetime is split into ADIF date
        // and time digits, the received and sent exchanges become SRX_STRING and STX_STRING, and
        // the contest becomes CONTEST_ID.
        const QMap<QByteArray, QString> expectedFull{{"CALL", "SP9XYZ"},       {"STATION_CALLSIGN", "SQ8BWM"},
                                                     {"QSO_DATE", "20261007"}, {"TIME_ON", "084827"},
                                                     {"FREQ", "14.250000"},    {"BAND", "20m"},
                                                     {"MODE", "CW"},           {"RST_SENT", "579"},
                                                     {"RST_RCVD", "599"},      {"SRX_STRING", "Łódź 15"},
                                                     {"STX_STRING", "Zürich"}, {"OPERATOR", "SQ8BWM"},
                                                     {"GRIDSQUARE", "KO02MF"}, {"CONTEST_ID", "CQ-WW-CW"}};
        QCOMPARE(adif.records.at(1), expectedFull);
        // Seven characters, ten bytes.
        file.seek(0);
        QVERIFY(file.readAll().contains("<SRX_STRING:10>\xc5\x81\xc3\xb3\x64\xc5\xba 15"));

        // With one row selected, only that contact is written.
        selectWorked(table, {QStringLiteral("SP9XYZ")});
        const QString selected = dir.filePath(QStringLiteral("selected.adi"));
        QCOMPARE(exportTo(selected), QString());
        QFile selectedFile(selected);
        QVERIFY(selectedFile.open(QIODevice::ReadOnly));
        const AdifFile one = parseAdif(selectedFile.readAll());
        QCOMPARE(one.records.size(), 1);
        QCOMPARE(one.records.first().value("CALL"), QStringLiteral("SP9XYZ"));

        // A path in a missing folder still starts the export; the failure comes back through
        // exportFinished, which is why it must differ from "no export".
        const QString failure = exportTo(dir.filePath(QStringLiteral("no/such/dir/x.adi")));
        QVERIFY(!failure.isEmpty() && failure != QStringLiteral("no export"));
    }

    // The stored frequency comes in MHz, kHz or 10 Hz units; the unit that
    // puts it in a band wins.
    void frequencyToAdif_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("freq"); // empty: no FREQ and no BAND
        QTest::addColumn<QString>("band");
        // 3500 read as MHz would fall in a centimetre band, but read as kHz it gives 3.5 MHz in
        // 80m, and that band wins. 1402500 in 10 Hz units is 14.025 MHz. A comma counts as the
        // decimal point. 15.5 as MHz keeps FREQ but has no BAND, while 99999, text and an empty
        // value give neither.
        QTest::newRow("kHz of the band table") << "14000"
                                               << "14.000000"
                                               << "20m";
        QTest::newRow("kHz, 80 m not 9 cm") << "3500"
                                            << "3.500000"
                                            << "80m";
        QTest::newRow("kHz, 60 m") << "5351"
                                   << "5.351000"
                                   << "60m";
        QTest::newRow("kHz, 70 cm") << "430000"
                                    << "430.000000"
                                    << "70cm";
        QTest::newRow("MHz with a blank") << "7.048500 "
                                          << "7.048500"
                                          << "40m";
        QTest::newRow("MHz with a comma") << "21,074"
                                          << "21.074000"
                                          << "15m";
        QTest::newRow("MHz, 23 cm") << "1296.2"
                                    << "1296.200000"
                                    << "23cm";
        QTest::newRow("10 Hz units") << "1402500"
                                     << "14.025000"
                                     << "20m";
        QTest::newRow("MHz outside the bands") << "15.5"
                                               << "15.500000"
                                               << "";
        QTest::newRow("no unit fits") << "99999"
                                      << ""
                                      << "";
        QTest::newRow("not a number") << "abc"
                                      << ""
                                      << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void frequencyToAdif()
    {
        QFETCH(QString, stored);
        QFETCH(QString, freq);
        QFETCH(QString, band);
        ContactRecord record;
        record.frequency = stored;
        // The "<EOH>" prefix makes record()'s output parse as a single record with an empty
        // header; since parseAdif only keeps records closed by EOR, this also requires record() to
        // close its record.
        const AdifFile adif = parseAdif("<EOH>" + AdifExport::record(record));
        QCOMPARE(adif.records.first().value("FREQ"), freq);
        QCOMPARE(adif.records.first().value("BAND"), band);
    }

    void datetimeToAdif_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // Date and time are accepted with a blank, with a 'T', without seconds (which gives 00) or
        // as ADIF digits. An impossible day or a bare number gives neither field.
        QTest::newRow("as stored") << "2024-03-09 14:05:00"
                                   << "20240309"
                                   << "140500";
        QTest::newRow("ISO with T") << "2024-03-09T14:05:07"
                                    << "20240309"
                                    << "140507";
        QTest::newRow("without seconds") << "2024-03-09 14:05"
                                         << "20240309"
                                         << "140500";
        QTest::newRow("ADIF digits") << "20240309 140501"
                                     << "20240309"
                                     << "140501";
        QTest::newRow("no such day") << "2024-02-30 14:05:00"
                                     << ""
                                     << "";
        QTest::newRow("a number") << "17"
                                  << ""
                                  << "";
    }
    void datetimeToAdif()
    {
        QFETCH(QString, stored);
        QFETCH(QString, date);
        QFETCH(QString, time);
        ContactRecord record;
        record.datetime = stored;
        const AdifFile adif = parseAdif("<EOH>" + AdifExport::record(record));
        QCOMPARE(adif.records.first().value("QSO_DATE"), date);
        QCOMPARE(adif.records.first().value("TIME_ON"), time);
    }

    // Each trouble once until it clears; a refused login from the server
    // gives one notice over several cycles.
    void troubleNoticesOncePerCondition()
    {
        TroubleNotices notices;
        qint64 nowMs = 0;
        // The injected clock lets the test move time by hand instead of waiting.
        notices.setClock([&nowMs] { return nowMs; });
        QSignalSpy spy(&notices, &TroubleNotices::notice);
        // The same refused set twice gives one notice; an empty set clears the condition, so the
        // same set afterwards gives a second notice.
        notices.loginsRefused({QStringLiteral("K1ABC")});
        notices.loginsRefused({QStringLiteral("K1ABC")});
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Login refused"));
        notices.loginsRefused({});
        notices.loginsRefused({QStringLiteral("K1ABC")});
        QCOMPARE(spy.size(), 2);

        spy.clear();
        // No notice while the count has waited one millisecond less than WaitingTooLongMs. At
        // exactly that age one notice is sent, worded with the current count of 4, and repeated
        // calls add none.
        notices.waiting(3, false);
        nowMs += TroubleNotices::WaitingTooLongMs - 1;
        notices.waiting(3, false);
        QCOMPARE(spy.size(), 0);
        nowMs += 1;
        notices.waiting(4, false);
        notices.waiting(4, false);
        QCOMPARE(spy.size(), 1);
        QVERIFY(spy.at(0).at(1).toString().startsWith(QStringLiteral("4 contacts have waited 10 minutes")));
        notices.waiting(4, true); // one got through: the wait starts again
        nowMs += TroubleNotices::WaitingTooLongMs - 1;
        notices.waiting(4, false);
        QCOMPARE(spy.size(), 1);
        // A count of zero also ends the wait, so the later count of 1 needs a full period of its
        // own before the second notice.
        notices.waiting(0, false);
        notices.waiting(1, false);
        nowMs += TroubleNotices::WaitingTooLongMs;
        notices.waiting(1, false);
        QCOMPARE(spy.size(), 2);

        spy.clear();
        // The same bind error twice gives one notice, with the error text as its second argument;
        // an empty result clears it without a notice.
        notices.bindResult(QStringLiteral("UDP bind failed: port 12060: in use"));
        notices.bindResult(QStringLiteral("UDP bind failed: port 12060: in use"));
        notices.bindResult({});
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("UDP bind failed: port 12060: in use"));

        Rig rig;
        rig.fixture.addProfile(QStringLiteral("K1ABC"), QStringLiteral("H1"));
        // The server refuses every request, so each cycle's login fails, yet two cycles give only
        // one notice, and it names the callsign.
        rig.fixture.server.setScript([](const Request &) {
            return Answer{"{\"type\":\"error\",\"code\":\"AUTH_FAILED\",\"message\":\"Bad hash\"}\n"};
        });
        QSignalSpy engineSpy(&rig.engine.troubleNotices(), &TroubleNotices::notice);
        QVERIFY(runCycle(rig.engine));
        QVERIFY(runCycle(rig.engine));
        QCOMPARE(engineSpy.size(), 1);
        QVERIFY(engineSpy.at(0).at(1).toString().contains(QStringLiteral("K1ABC")));
    }

    // The Contacts menu item sits between Settings and Exit; it and a click
    // on the waiting count open the window; the lamps say their state in words.
    void mainWindowOpensTheListAndLampsSpeak()
    {
        Rig rig;
        rig.fixture.addContacts(QStringLiteral("K1ABC"), 3);
        TfrmMain frmMain(rig.engine);
        frmMain.startUp(QString());
        QStringList menu;
        for (const QAction *action : frmMain.menuBar()->actions())
            menu.append(action->text());
        // The menu bar must list the items in exactly this order.
        QCOMPARE(menu, (QStringList{"&Profiles", "&Settings", "&Contacts", "&Exit"}));

        auto *label = frmMain.findChild<QLabel *>(QStringLiteral("lblWaiting"));
        QTest::mouseClick(label, Qt::LeftButton);
        // The window opened by the label click is found as a child of the main window; closing it
        // only hides it, and the menu action shows that same object again.
        auto *window = frmMain.findChild<WaitingContactsWindow *>(QStringLiteral("WaitingContactsWindow"));
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Waiting contacts"));
        QCOMPARE(window->findChild<QTableView *>(QStringLiteral("contactsTable"))->model()->rowCount(), 3);
        window->close();
        QVERIFY(!window->isVisible());
        frmMain.findChild<QAction *>(QStringLiteral("menuContacts"))->trigger();
        QVERIFY(window->isVisible());

        auto *outbound = frmMain.findChild<StatusLamp *>(QStringLiteral("crcTransmiting"));
        auto *inbound = frmMain.findChild<StatusLamp *>(QStringLiteral("crcReceiving"));
        // Each state is set through the engine. The tooltip, accessible name and description must
        // all carry the same words, and Lamp::Ok reads "connected" on the outbound lamp but "idle"
        // on the inbound one.
        const QList<std::tuple<StatusLamp *, Lamp::State, QString>> cases{
            {outbound, Lamp::Ok, QStringLiteral("TCP (outbound)\nconnected")},
            {outbound, Lamp::Disconnected,
             QStringLiteral("TCP (outbound)\nno connection to the live server")},
            {outbound, Lamp::LoginRefused, QStringLiteral("TCP (outbound)\nlogin refused")},
            {inbound, Lamp::Received, QStringLiteral("UDP (inbound)\ncontact received")},
            {inbound, Lamp::Ok, QStringLiteral("UDP (inbound)\nidle")},
        };
        for (const auto &[lamp, state, text] : cases) {
            if (lamp == outbound)
                rig.engine.setTransmittingLamp(state);
            else
                rig.engine.setReceivingLamp(state);
            QCOMPARE(lamp->toolTip(), text);
            QCOMPARE(lamp->accessibleName(), text);
            QCOMPARE(lamp->accessibleDescription(), text);
        }
    }

    void logSavesTheLinesAsShown()
    {
        // Each line is saved followed by a newline, in UTF-8; saving into a missing folder returns
        // false and fills in the error text.
        ActivityLogView view;
        view.addLine(QStringLiteral("[12:00:00] Contact confirmed! (SQ8BWM x SP9XYZ)"));
        view.addLine(QStringLiteral("[12:00:01] Łódź"));
        QTemporaryDir dir;
        QString error;
        QVERIFY(view.saveTo(dir.filePath(QStringLiteral("log.txt")), &error));
        QFile file(dir.filePath(QStringLiteral("log.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("[12:00:00] Contact confirmed! (SQ8BWM x SP9XYZ)\n[12:00:01] Łódź\n"));
        QVERIFY(!view.saveTo(dir.filePath(QStringLiteral("no/such/log.txt")), &error));
        QVERIFY(!error.isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the windows and table views here need.
QTEST_MAIN(TestWaitingContacts)
#include "tst_waitingcontacts.moc"
