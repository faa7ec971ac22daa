// The mapping of one buffered entry onto a contact record, its messages and
// its " - QSO: [" line.

#include "ContactTexts.h"
#include "intake/EntryMapping.h"

#include <QTest>

namespace {

const QString Datetime = QStringLiteral("Datetime not regonized (empty)");
const QString From = QStringLiteral("From not regonized (empty)");
const QString Mode = QStringLiteral("Mode not regonized (empty)");
const QString Frequency = QStringLiteral("Frequency not regonized (empty)");

QString xml(const QString &children)
{
    return QStringLiteral("<?xml version=\"1.0\"?><contactinfo>") + children +
           QStringLiteral("</contactinfo>");
}

const QString XmlContact = QStringLiteral(
    "<timestamp>2024-01-15 18:30:05</timestamp><mycall>OWNCALL</mycall><call>DXCALL</call><mode>CW</mode>"
    "<band>14</band><snt>599</snt><rcv>599</rcv>");

// Fields in table order: contest, datetime, from, to, frequency, mode,
// RSTRecv, RSTSent, EXCRecv, EXCSent, operator, grid.
ContactRecord record(const QStringList &f)
{
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]};
}

QStringList fields(const ContactRecord &r)
{
    return {r.contest, r.datetime, r.from,    r.to,      r.frequency,    r.mode,
            r.RSTRecv, r.RSTSent,  r.EXCRecv, r.EXCSent, r.operatorCall, r.grid};
}

const QString AdifBase =
    QStringLiteral("<mycall:3>OWN<call:2>DX<mode:2>CW<band:3>20m<rst_rcvd:3>599<rst_sent:3>579"
                   "<qso_date:8>20240115<time_on:6>183005");

} // namespace

class TestEntryMapping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapping_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("xml contact") << xml(XmlContact) << true
                                     << QStringList{"",        "2024-01-15 18:30:05",
                                                    "OWNCALL", "DXCALL",
                                                    "14000",   "CW",
                                                    "599",     "599",
                                                    "",        "",
                                                    "",        ""}
                                     << QStringList{};
        QTest::newRow("xml without timestamp")
            << xml(QString(XmlContact).remove(QStringLiteral("<timestamp>2024-01-15 18:30:05</timestamp>")))
            << false << QStringList{} << QStringList{Datetime};
        QTest::newRow("xml without band")
            << xml(QString(XmlContact).remove(QStringLiteral("<band>14</band>"))) << false << QStringList{}
            << QStringList{};
        QTest::newRow("xml unreadable")
            << xml(XmlContact).chopped(3) << false << QStringList{} << QStringList{};
        QTest::newRow("no call in any case")
            << "<mycal:3>OWN<mode:2>CW" << false << QStringList{} << QStringList{};
        QTest::newRow("empty entry") << "" << false << QStringList{} << QStringList{};
        QTest::newRow("adif from date and time")
            << AdifBase << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "14000", "CW", "599", "579", "", "", "",
                           ""}
            << QStringList{};
        QTest::newRow("txfreq before freq")
            << AdifBase + "<txfreq:7>14025.5<freq:7>14.0255" << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "14025.5", "CW", "599", "579", "", "", "",
                           ""}
            << QStringList{};
        QTest::newRow("freq before band")
            << AdifBase + "<freq:7>14.0255" << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "14.0255", "CW", "599", "579", "", "", "",
                           ""}
            << QStringList{};
        QTest::newRow("station callsign, exchanges, operator, grid, contest")
            << "<contestname:2>CQ<timestamp>2024-01-15 18:30<station_callsign:3>STA<call:2>DX<mode:2>CW"
               "<freq:4>7000<rcv:3>599<snt:3>599<exch1:1>R<exch2:1>S<operator:2>OP<gridsquare:4>JO91"
            << true
            << QStringList{"CQ",  "2024-01-15 18:30", "STA", "DX", "7000", "CW", "599", "599", "R", "S", "OP",
                           "JO91"}
            << QStringList{};
        QTest::newRow("exchange1 before exch1")
            << AdifBase + "<exchange1:1>A<exch1:1>B<exchange2:1>C<exch2:1>D" << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "14000", "CW", "599", "579", "A", "C", "",
                           ""}
            << QStringList{};
        QTest::newRow("no from, no mode") << "<call:2>DX<band:3>20m<rst_rcvd:3>599<rst_sent:3>579<timestamp>T"
                                          << false << QStringList{} << QStringList{From, Mode};
        QTest::newRow("every message in order")
            << "<call:2>DX" << false << QStringList{} << QStringList{Datetime, From, Mode, Frequency};
        QTest::newRow("no received report: silent")
            << QString(AdifBase).remove(QStringLiteral("<rst_rcvd:3>599")) << false << QStringList{}
            << QStringList{};
        QTest::newRow("four-digit time")
            << QString(AdifBase).replace(QStringLiteral("<time_on:6>183005"),
                                         QStringLiteral("<time_on:4>1830"))
            << true
            << QStringList{"", "2024-01-15 18:30:", "OWN", "DX", "14000", "CW", "599", "579", "", "", "", ""}
            << QStringList{};
        QTest::newRow("trailing blanks kept")
            << "<call:2>DX <mycall:3>OWN <mode:2>CW <freq:2>14 <rst_rcvd:3>599 <rst_sent:3>579 <timestamp>T "
            << true << QStringList{"", "T ", "OWN ", "DX ", "14 ", "CW ", "599 ", "579 ", "", "", "", ""}
            << QStringList{};
        QTest::newRow("only a time, no date")
            << QString(AdifBase).remove(QStringLiteral("<qso_date:8>20240115")) << false << QStringList{}
            << QStringList{Datetime};
        QTest::newRow("tags without >") << "<call DX <mode CW <mycall OWN" << false << QStringList{}
                                        << QStringList{Datetime, From, Mode, Frequency};
        QTest::newRow("comma band")
            << QString(AdifBase).replace(QStringLiteral("<band:3>20m"), QStringLiteral("<band:3>3,5")) << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "3500", "CW", "599", "579", "", "", "", ""}
            << QStringList{};
    }
    void mapping()
    {
        QFETCH(QString, entry);
        QFETCH(bool, stored);
        QFETCH(QStringList, record);
        QFETCH(QStringList, messages);
        const EntryMapping mapping = mapEntry(entry, false);
        QCOMPARE(mapping.messages, messages);
        QCOMPARE(mapping.record.has_value(), stored);
        if (stored)
            QCOMPARE(fields(*mapping.record), record);
    }

    void devModeWritesEntryAndRulerFirst()
    {
        const QString entry = QStringLiteral("<call:2>DX");
        const EntryMapping mapping = mapEntry(entry, true);
        QCOMPARE(mapping.messages,
                 (QStringList{entry, QString(48, QLatin1Char('-')), Datetime, From, Mode, Frequency}));
        QVERIFY(mapEntry(QStringLiteral("no contact here"), true).messages.isEmpty());
    }

    void qsoLine_data()
    {
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("xml, no exchange") << QStringList{"",        "2024-01-15 18:30:05",
                                                         "OWNCALL", "DXCALL",
                                                         "14000",   "CW",
                                                         "599",     "599",
                                                         "",        "S",
                                                         "OP",      "JO"}
                                          << " - QSO: [2024-01-15 18:30:05] DXCALL (14000 - CW) RST 599/599";
        QTest::newRow("contest and exchange")
            << QStringList{"CQ", "T", "OWN", "DX", "7000", "SSB", "59", "57", "R", "S", "", ""}
            << "CQ - QSO: [T] DX (7000 - SSB) RST 59/57 EXCHANGE R";
    }
    void qsoLine()
    {
        QFETCH(QStringList, record);
        QFETCH(QString, line);
        QCOMPARE(::qsoLine(::record(record)), line);
    }

    // What the sender tool writes is what the client reads.
    void senderContacts_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("record");
        QTest::newRow("xml") << int(ContactFormat::Xml) << QStringList{"",     "2024-01-15 18:30:05",
                                                                       "OWN",  "DX&/P",
                                                                       "7000", "SSB",
                                                                       "57",   "59",
                                                                       "",     "",
                                                                       "OP",   "JO91"};
        QTest::newRow("adif") << int(ContactFormat::Adif) << QStringList{"CQ ",  "2024-01-15 18:30:05",
                                                                         "OWN ", "DX&/P ",
                                                                         "7000", "SSB ",
                                                                         "57 ",  "59 ",
                                                                         "",     "",
                                                                         "OP ",  "JO91 "};
    }
    void senderContacts()
    {
        QFETCH(int, format);
        QFETCH(QStringList, record);
        ContactFields contact;
        contact.mycall = QStringLiteral("OWN");
        contact.call = QStringLiteral("DX&/P");
        contact.mode = QStringLiteral("SSB");
        contact.band = QStringLiteral("40m");
        contact.snt = QStringLiteral("59");
        contact.rcv = QStringLiteral("57");
        contact.timestamp = QStringLiteral("2024-01-15 18:30:05");
        contact.operatorCall = QStringLiteral("OP");
        contact.grid = QStringLiteral("JO91");
        contact.contest = QStringLiteral("CQ");
        QString entry = QString::fromUtf8(contactDatagram(contact, ContactFormat(format)));
        entry.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        const EntryMapping mapping = mapEntry(entry, false);
        QVERIFY(mapping.record);
        QCOMPARE(fields(*mapping.record), record);
    }
};

QTEST_GUILESS_MAIN(TestEntryMapping)
#include "tst_entrymapping.moc"
