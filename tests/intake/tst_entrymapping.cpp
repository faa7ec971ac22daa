// The mapping of one buffered entry onto contact records (lookups, several
// records in one text, band names), their messages and the " - QSO: [" line.

#include "ContactTexts.h"
#include "intake/EntryMapping.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

namespace {

// The four messages for a missing datetime, own callsign, mode and frequency, in the order
// mapEntry writes them.
const QString Datetime = QStringLiteral("Datetime not regonized (empty)");
const QString From = QStringLiteral("From not regonized (empty)");
const QString Mode = QStringLiteral("Mode not regonized (empty)");
const QString Frequency = QStringLiteral("Frequency not regonized (empty)");

// Wraps child elements in an XML declaration and a contactinfo root, the shape that is read as a
// contact.
QString xml(const QString &children)
{
    return QStringLiteral("<?xml version=\"1.0\"?><contactinfo>") + children +
           QStringLiteral("</contactinfo>");
}

// A complete XML contact; band 14 becomes frequency 14000, rcv fills RSTRecv and snt fills
// RSTSent.
const QString XmlContact = QStringLiteral(
    "<timestamp>2024-01-15 18:30:05</timestamp><mycall>OWNCALL</mycall><call>DXCALL</call><mode>CW</mode>"
    "<band>14</band><snt>599</snt><rcv>599</rcv>");

// Fields in table order: contest, datetime, from, to, frequency, mode,
// RSTRecv, RSTSent, EXCRecv, EXCSent, operator, grid.
ContactRecord record(const QStringList &f)
{
    // f must hold at least twelve values, in the column order above.
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]};
}

// The inverse of record, in the same column order, so expected rows compare as string lists.
QStringList fields(const ContactRecord &r)
{
    return {r.contest, r.datetime, r.from,    r.to,      r.frequency,    r.mode,
            r.RSTRecv, r.RSTSent,  r.EXCRecv, r.EXCSent, r.operatorCall, r.grid};
}

// A complete ADIF contact with length-prefixed tags; band 20m gives 14000, and qso_date YYYYMMDD
// with time_on HHMMSS join into "YYYY-MM-DD HH:MM:SS".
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
        QTest::addColumn<QString>("drop"); // the line of a dropped contact

        // Stored with no messages and no drop line.
        QTest::newRow("xml contact") << xml(XmlContact) << true
                                     << QStringList{"",        "2024-01-15 18:30:05",
                                                    "OWNCALL", "DXCALL",
                                                    "14000",   "CW",
                                                    "599",     "599",
                                                    "",        "",
                                                    "",        ""}
                                     << QStringList{} << QString();
        // Gives the Datetime message and a drop line naming the call, which is still read.
        QTest::newRow("xml without timestamp")
            << xml(QString(XmlContact).remove(QStringLiteral("<timestamp>2024-01-15 18:30:05</timestamp>")))
            << false << QStringList{} << QStringList{Datetime}
            << QStringLiteral("Contact not stored (DXCALL): date/time is empty");
        // A missing XML band gives no Frequency message, only the drop line.
        QTest::newRow("xml without band")
            << xml(QString(XmlContact).remove(QStringLiteral("<band>14</band>"))) << false << QStringList{}
            << QStringList{} << QStringLiteral("Contact not stored (DXCALL): band is empty");
        // chopped(3) cuts the closing tag short; the call, read before the break, is still named.
        QTest::newRow("xml unreadable")
            << xml(XmlContact).chopped(3) << false << QStringList{} << QStringList{}
            << QStringLiteral("Contact not stored (DXCALL): its XML is not well-formed");
        // Neither a call tag in any letter case nor "mycal" is present, so nothing is returned: no
        // record, no message, no drop.
        QTest::newRow("no call in any case")
            << "<mycal:3>OWN<mode:2>CW" << false << QStringList{} << QStringList{} << QString();
        QTest::newRow("empty entry") << "" << false << QStringList{} << QStringList{} << QString();
        // The ADIF date and time are joined into one datetime.
        QTest::newRow("adif from date and time")
            << AdifBase << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "14000", "CW", "599", "579", "", "", "",
                           ""}
            << QStringList{} << QString();
        // txfreq wins over freq and is copied as written, without scaling.
        QTest::newRow("txfreq before freq")
            << AdifBase + "<txfreq:7>14025.5<freq:7>14.0255" << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "14025.5", "CW", "599", "579", "", "", "",
                           ""}
            << QStringList{} << QString();
        // freq wins over band and is kept as written, 14.0255 and not 14025.5.
        QTest::newRow("freq before band")
            << AdifBase + "<freq:7>14.0255" << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "14.0255", "CW", "599", "579", "", "", "",
                           ""}
            << QStringList{} << QString();
        // The length-free timestamp tag, station_callsign as own callsign, contestname, rcv and
        // snt as reports, exch1 and exch2, operator and gridsquare all map into the row.
        QTest::newRow("station callsign, exchanges, operator, grid, contest")
            << "<contestname:2>CQ<timestamp>2024-01-15 18:30<station_callsign:3>STA<call:2>DX<mode:2>CW"
               "<freq:4>7000<rcv:3>599<snt:3>599<exch1:1>R<exch2:1>S<operator:2>OP<gridsquare:4>JO91"
            << true
            << QStringList{"CQ",  "2024-01-15 18:30", "STA", "DX", "7000", "CW", "599", "599", "R", "S", "OP",
                           "JO91"}
            << QStringList{} << QString();
        // exchange1 and exchange2 supply EXCRecv and EXCSent when exch1 and exch2 are also
        // present.
        QTest::newRow("exchange1 before exch1")
            << AdifBase + "<exchange1:1>A<exch1:1>B<exchange2:1>C<exch2:1>D" << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "14000", "CW", "599", "579", "A", "C", "",
                           ""}
            << QStringList{} << QString();
        // Only the From and Mode messages appear, since T counts as a datetime and band 20m gives
        // a frequency; the drop line lists the same two fields.
        QTest::newRow("no from, no mode")
            << "<call:2>DX<band:3>20m<rst_rcvd:3>599<rst_sent:3>579<timestamp>T" << false << QStringList{}
            << QStringList{From, Mode}
            << QStringLiteral("Contact not stored (DX): own callsign and mode are empty");
        // A lone call gives all four messages in fixed order and a drop line listing six empty
        // fields.
        QTest::newRow("every message in order")
            << "<call:2>DX" << false << QStringList{} << QStringList{Datetime, From, Mode, Frequency}
            << QStringLiteral("Contact not stored (DX): date/time, own callsign, frequency, mode, RST "
                              "received and RST sent are empty");
        // A missing report gets no message of its own, only the drop line.
        QTest::newRow("no received report")
            << QString(AdifBase).remove(QStringLiteral("<rst_rcvd:3>599")) << false << QStringList{}
            << QStringList{} << QStringLiteral("Contact not stored (DX): RST received is empty");
        // A four-digit time_on gives "18:30:" with empty seconds, and the contact is still stored.
        QTest::newRow("four-digit time")
            << QString(AdifBase).replace(QStringLiteral("<time_on:6>183005"),
                                         QStringLiteral("<time_on:4>1830"))
            << true
            << QStringList{"", "2024-01-15 18:30:", "OWN", "DX", "14000", "CW", "599", "579", "", "", "", ""}
            << QStringList{} << QString();
        // Each value runs up to the next tag or the end, so the blank after it, beyond its
        // declared length, is kept: <freq:2>14 gives "14 ".
        QTest::newRow("trailing blanks kept")
            << "<call:2>DX <mycall:3>OWN <mode:2>CW <freq:2>14 <rst_rcvd:3>599 <rst_sent:3>579 <timestamp>T "
            << true << QStringList{"", "T ", "OWN ", "DX ", "14 ", "CW ", "599 ", "579 ", "", "", "", ""}
            << QStringList{} << QString();
        // A time without a date leaves the datetime empty.
        QTest::newRow("only a time, no date")
            << QString(AdifBase).remove(QStringLiteral("<qso_date:8>20240115")) << false << QStringList{}
            << QStringList{Datetime} << QStringLiteral("Contact not stored (DX): date/time is empty");
        // Tags without '>' are not read, not even the call, yet one mapping comes back, with all
        // four messages and a drop line without a callsign.
        QTest::newRow("tags without >")
            << "<call DX <mode CW <mycall OWN" << false << QStringList{}
            << QStringList{Datetime, From, Mode, Frequency}
            << QStringLiteral("Contact not stored: date/time, own callsign, worked callsign, frequency, "
                              "mode, RST received and RST sent are empty");
        // A comma in a band is read as a decimal point: 3,5 MHz gives 3500.
        QTest::newRow("comma band")
            << QString(AdifBase).replace(QStringLiteral("<band:3>20m"), QStringLiteral("<band:3>3,5")) << true
            << QStringList{"", "2024-01-15 18:30:05", "OWN", "DX", "3500", "CW", "599", "579", "", "", "", ""}
            << QStringList{} << QString();
    }
    void mapping()
    {
        QFETCH(QString, entry);
        QFETCH(bool, stored);
        QFETCH(QStringList, record);
        QFETCH(QStringList, messages);
        QFETCH(QString, drop);
        // The second argument, false, keeps developer mode off.
        const QList<EntryMapping> mappings = mapEntry(entry, false);
        // Each of these entries holds at most one record.
        QVERIFY(mappings.size() <= 1);
        // value(0) yields a default mapping when the list is empty, with no messages, no drop and
        // no record, which is what the silent rows expect.
        const EntryMapping mapping = mappings.value(0);
        QCOMPARE(mapping.messages, messages);
        QCOMPARE(mapping.drop ? dropLine(*mapping.drop) : QString(), drop);
        // A mapping carries a record or a drop, never both.
        QVERIFY(!(mapping.drop && mapping.record));
        QCOMPARE(mapping.record.has_value(), stored);
        if (stored)
            QCOMPARE(fields(*mapping.record), record);
    }

    // A contact that is not stored says so, naming the worked callsign as far
    // as it can be read, with what is missing or wrong.
    void dropReasons_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("drop");
        const QString withCall = XmlContact;
        // The call comes before the stray "&", so the drop line still names it.
        QTest::newRow("unescaped & after the call")
            << xml(withCall + "<comment>Tom & Jerry</comment>")
            << "Contact not stored (DXCALL): its XML is not well-formed";
        // The parse error comes before the call, so the drop line names no callsign.
        QTest::newRow("unescaped & before the call")
            << xml("<name>Tom & Jerry</name>" + withCall) << "Contact not stored: its XML is not well-formed";
        // A root with no declaration and in other letter case is still read as a contact, up to
        // the stray "<".
        QTest::newRow("unescaped <, no declaration, other letter case")
            << "<ContactInfo>" + withCall + "<qth>a<b</qth></ContactInfo>"
            << "Contact not stored (DXCALL): its XML is not well-formed";
        // contactreplace is a contact root as well; the truncation leaves it malformed after the
        // call.
        QTest::newRow("an edit, truncated") << "<?xml version=\"1.0\"?><contactreplace>" + withCall + "<comm"
                                            << "Contact not stored (DXCALL): its XML is not well-formed";
        QTest::newRow("empty snt") << xml(QString(withCall).replace("<snt>599</snt>", "<snt></snt>"))
                                   << "Contact not stored (DXCALL): RST sent is empty";
        // The self-closing rcv counts as empty, and so does the missing snt.
        QTest::newRow("self-closing rcv, no snt")
            << xml(QString(withCall).replace("<snt>599</snt><rcv>599</rcv>", "<rcv/>"))
            << "Contact not stored (DXCALL): RST received and RST sent are empty";
        QTest::newRow("no mode") << xml(QString(withCall).remove("<mode>CW</mode>"))
                                 << "Contact not stored (DXCALL): mode is empty";
        // With both calls empty, the drop line has no parentheses and names both fields.
        QTest::newRow("empty call, empty mycall")
            << xml(QString(withCall).replace("DXCALL", "").replace("OWNCALL", ""))
            << "Contact not stored: own callsign and worked callsign are empty";
        // A call element that holds child elements is rejected with its own message and no
        // callsign.
        QTest::newRow("call holds elements") << xml(QString(withCall).replace("DXCALL", "DX<b>1</b>"))
                                             << "Contact not stored: <call> holds elements instead of text";
        // An unknown band name is quoted as sent.
        QTest::newRow("unknown band")
            << xml(QString(withCall).replace("<band>14</band>", "<band>23cm</band>"))
            << "Contact not stored (DXCALL): band 23cm is unknown";
        // Missing fields come first, then the band fault, joined by "; ".
        QTest::newRow("unknown band, no mode")
            << xml(QString(withCall)
                       .replace("<band>14</band>", "<band>23cm</band>")
                       .remove("<mode>CW</mode>"))
            << "Contact not stored (DXCALL): mode is empty; band 23cm is unknown";
        // A root named qso is read as a contact too.
        QTest::newRow("other root without snt")
            << QString(xml(QString(withCall).remove("<snt>599</snt>"))).replace("contactinfo", "qso")
            << "Contact not stored (DXCALL): RST sent is empty";
        QTest::newRow("adif without any RST")
            << QString(AdifBase).remove("<rst_rcvd:3>599").remove("<rst_sent:3>579")
            << "Contact not stored (DX): RST received and RST sent are empty";
        // The drop line trims the trailing blanks, so the call shows as DX and the band as 23cm.
        QTest::newRow("adif call with trailing blank, unknown band")
            << "<call:2>DX <mycall:3>OWN <mode:2>CW <band:4>23cm <rst_rcvd:3>599 <rst_sent:3>579 "
               "<timestamp>T "
            << "Contact not stored (DX): band 23cm is unknown";
        // Without a call the drop line has no parentheses.
        QTest::newRow("adif without call")
            << QString(AdifBase).remove("<call:2>DX") << "Contact not stored: worked callsign is empty";
        // The value goes into the line as sent, so "%1" is not replaced by anything.
        QTest::newRow("a %1 in a value stays as sent")
            << QString(AdifBase).replace("<call:2>DX", "<call:4>D%1X").remove("<rst_sent:3>579")
            << "Contact not stored (D%1X): RST sent is empty";
    }
    // Each entry yields exactly one mapping: a drop with no record.
    void dropReasons()
    {
        QFETCH(QString, entry);
        QFETCH(QString, drop);
        const QList<EntryMapping> mappings = mapEntry(entry, false);
        QCOMPARE(mappings.size(), 1);
        QVERIFY(!mappings.first().record);
        QVERIFY(mappings.first().drop);
        QCOMPARE(dropLine(*mappings.first().drop), drop);
    }

    // What loggers send beside contacts stays silent: radio and application
    // info, spots, scores, call lookups, deleted contacts, other protocols.
    void noContactStaysSilent_data()
    {
        QTest::addColumn<QString>("entry");
        // Builds a logger XML message with a declaration, tabs, the given root and an app element
        // before the children.
        const auto n1mm = [](const QString &root, const QString &children) {
            return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\t<" + root + ">\t<app>N1MM</app>" + children +
                   "</" + root + ">";
        };
        // Holds a mode and an operator call but no call element, and stays silent.
        QTest::newRow("radio info") << n1mm("RadioInfo",
                                            "<StationName>PC1</StationName><RadioNr>1</RadioNr>"
                                            "<Freq>1402500</Freq><TXFreq>1402500</TXFreq><Mode>CW</Mode>"
                                            "<OpCall>OWNCALL</OpCall><IsRunning>False</IsRunning>");
        QTest::newRow("application info") << n1mm(
            "AppInfo", "<dbname>x.s3db</dbname><contestnr>1</contestnr><contestname>CQWWCW</contestname>");
        QTest::newRow("spot") << n1mm("spot", "<dxcall>K1ABC</dxcall><frequency>14025.0</frequency>"
                                              "<spottercall>W1AW</spottercall><comment>up 1</comment>"
                                              "<action>add</action><mode>CW</mode>");
        // A stray "&" inside a non-contact root writes nothing, whereas a contact root gets a drop
        // line.
        QTest::newRow("spot with an unescaped &") << n1mm(
            "spot", "<dxcall>K1ABC</dxcall><spottercall>W1AW</spottercall><comment>up & QRZ</comment>");
        // Holds a call element, yet the root decides and the entry stays silent.
        QTest::newRow("score") << n1mm(
            "dynamicresults", "<contest>CQWW</contest><call>OWNCALL</call><ops></ops>"
                              "<class power=\"HIGH\" mode=\"CW\"></class><qth><cqzone>15</cqzone></qth>"
                              "<score>100</score>");
        // A lookup holds every element of XmlContact yet stays silent.
        QTest::newRow("call lookup") << n1mm("lookupinfo", XmlContact);
        // A deleted contact has a call and a timestamp but is neither stored nor reported.
        QTest::newRow("contact deleted")
            << n1mm("contactdelete", "<timestamp>2026-10-07 08:48:27</timestamp><call>W1AW</call>"
                                     "<contestnr>1</contestnr><ID>65ba385c</ID>");
        QTest::newRow("empty") << QString();
        // A line of another protocol, with no tags, stays silent.
        QTest::newRow("other protocol") << QStringLiteral(
            "ADDQSO: \"STN1\" \"\" \"STN1\" 1762202297 1440000 0 12 0 0 0 2 2 \"DM2RN\" \"599\"");
    }
    // No mapping at all: no record, no drop line and no message.
    void noContactStaysSilent()
    {
        QFETCH(QString, entry);
        QCOMPARE(mapEntry(entry, false).size(), 0);
    }

    void devModeWritesEntryAndRulerFirst()
    {
        const QString entry = QStringLiteral("<call:2>DX");
        const QList<EntryMapping> mappings = mapEntry(entry, true);
        QCOMPARE(mappings.size(), 1);
        // Developer mode puts the entry and a ruler of 48 dashes ahead of the usual messages.
        QCOMPARE(mappings.first().messages,
                 (QStringList{entry, QString(48, QLatin1Char('-')), Datetime, From, Mode, Frequency}));
        // Text without a contact stays silent even in developer mode.
        QVERIFY(mapEntry(QStringLiteral("no contact here"), true).isEmpty());
    }

    // A call lookup carries every element of a contact, but nobody logged it.
    void lookupIsNoContact_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("stored");
        // lookupinfo is matched in any letter case and after a namespace prefix.
        QTest::newRow("lookupinfo") << "lookupinfo" << false;
        QTest::newRow("other letter case") << "LookupInfo" << false;
        QTest::newRow("with a prefix") << "n1:lookupinfo" << false;
        QTest::newRow("contactinfo") << "contactinfo" << true;
        QTest::newRow("contactreplace (an edit)") << "contactreplace" << true;
        // A root named just lookup is stored, so only the full name lookupinfo is skipped.
        QTest::newRow("lookup") << "lookup" << true;
    }
    void lookupIsNoContact()
    {
        QFETCH(QString, root);
        QFETCH(bool, stored);
        const QString entry = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\t<") + root +
                              QStringLiteral(">\t<app>N1MM</app>\t<contestname>CQWWCW</contestname>") +
                              XmlContact + QStringLiteral("<countryprefix>DL</countryprefix>\t</") + root +
                              QLatin1Char('>');
        // Both developer modes must give the same count, so developer mode never turns a lookup
        // into output.
        for (const bool devMode : {false, true}) {
            const QList<EntryMapping> mappings = mapEntry(entry, devMode);
            QCOMPARE(mappings.size(), stored ? 1 : 0);
            // Only stored roots have a mapping to inspect; the call comes from XmlContact inside
            // the logger's wrapping.
            if (stored)
                QCOMPARE(mappings.first().record->to, QStringLiteral("DXCALL"));
        }
    }

    // Each record reads only its own tags; the last one in the text is the newest.
    void severalRecords_data()
    {
        QTest::addColumn<QString>("entry");
        // Per mapping, newest first: worked callsign (empty: dropped), grid, messages.
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("grids");
        QTest::addColumn<QList<QStringList>>("messages");

        // The first record has grid FN42 and operator OP.
        const QString first = AdifBase + QStringLiteral("<gridsquare:4>FN42<operator:2>OP");
        // The second differs only in its call, DX2, and it has no grid.
        const QString second =
            QString(AdifBase).replace(QStringLiteral("<call:2>DX"), QStringLiteral("<call:3>DX2"));
        // <eor> ends each record; the later one, DX2, comes first.
        QTest::newRow("two records, the second without grid")
            << first + "<eor>" + second + "<eor>" << QStringList{"DX2", "DX"} << QStringList{"", "FN42"}
            << QList<QStringList>{{}, {}};
        // The end-of-record tag is matched in any letter case, and the blanks around it do not
        // spoil the records.
        QTest::newRow("any letter case, blanks around")
            << first + " <EoR> " + second + " <EOR>\t" << QStringList{"DX2", "DX"} << QStringList{"", "FN42"}
            << QList<QStringList>{{}, {}};
        // Text after the last end of record still counts as a record.
        QTest::newRow("text after the last end of record")
            << first + "<EOR>" + second << QStringList{"DX2", "DX"} << QStringList{"", "FN42"}
            << QList<QStringList>{{}, {}};
        // Everything before <EOH> is header, so its call and grid make no record.
        QTest::newRow("a header is no record")
            << "Log of HDR <mycall:3>HDR<call:3>HDR<gridsquare:4>JJ00<EOH>" + second + "<EOR>"
            << QStringList{"DX2"} << QStringList{""} << QList<QStringList>{{}};
        // A record after the header counts even without an end of record.
        QTest::newRow("a header and one record without end")
            << "<programid:6>LOGGER<mycall:3>HDR<eoh>" + second << QStringList{"DX2"} << QStringList{""}
            << QList<QStringList>{{}};
        // A header alone gives no mapping, although it holds a call.
        QTest::newRow("only a header") << "<programid:6>LOGGER<mycall:3>HDR<call:1>X<eoh>" << QStringList{}
                                       << QStringList{} << QList<QStringList>{};
        // The newer record lacks a mode, so its mapping has no record and carries its own Mode
        // message, while the older one is stored unaffected.
        QTest::newRow("a record without mode reports for itself")
            << first + "<eor>" + QString(second).remove(QStringLiteral("<mode:2>CW")) + "<eor>"
            << QStringList{"", "DX"} << QStringList{"", "FN42"} << QList<QStringList>{{Mode}, {}};
        // A record without a call gives no mapping at all.
        QTest::newRow("a record without call is left out")
            << first + "<eor><mode:2>CW<eor>" << QStringList{"DX"} << QStringList{"FN42"}
            << QList<QStringList>{{}};
    }
    void severalRecords()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, grids);
        QFETCH(QList<QStringList>, messages);
        const QList<EntryMapping> mappings = mapEntry(entry, false);
        QCOMPARE(mappings.size(), calls.size());
        for (qsizetype i = 0; i < mappings.size(); ++i) {
            const EntryMapping &mapping = mappings.at(i);
            // An empty expected call means a dropped mapping, which has no record.
            QCOMPARE(mapping.record ? mapping.record->to : QString(), calls.at(i));
            QCOMPARE(mapping.record ? mapping.record->grid : QString(), grids.at(i));
            QCOMPARE(mapping.messages, messages.at(i));
            // A record's own text, mapped alone, is the same record.
            const QList<EntryMapping> alone = mapEntry(mapping.text, false);
            QCOMPARE(alone.size(), 1);
            QCOMPARE(alone.first().record.has_value(), mapping.record.has_value());
            if (mapping.record)
                QCOMPARE(fields(*alone.first().record), fields(*mapping.record));
        }
    }

    // Band names the loggers send for 10 m, and the MHz band of 30 m.
    void tenMetreBand_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("frequency");
        // The wsjtx template puts a blank after each value; %1 is the band.
        const QString wsjtx = QStringLiteral("<call:5>AA8SW <gridsquare:4>EM79 <mode:3>FT8 <rst_sent:3>-13 "
                                             "<rst_rcvd:2>+0 <qso_date:8>20190502 "
                                             "<time_on:6>124524 <band:3>%1 <station_callsign:5>W4FAKE <eor>");
        // 10m and 10M both give 28000, so the band name is read in any letter case.
        QTest::newRow("adif 10m") << wsjtx.arg(QStringLiteral("10m")) << "28000";
        QTest::newRow("adif 10M") << wsjtx.arg(QStringLiteral("10M")) << "28000";
        QTest::newRow("xml 10m") << xml(QString(XmlContact)
                                            .replace(QStringLiteral("<band>14</band>"),
                                                     QStringLiteral("<band>10m</band>")))
                                 << "28000";
        // A bare 10 in XML is the 10 MHz band, giving 10100, not 10 m.
        QTest::newRow("xml 10 (MHz)")
            << xml(QString(XmlContact)
                       .replace(QStringLiteral("<band>14</band>"), QStringLiteral("<band>10</band>")))
            << "10100";
    }
    void tenMetreBand()
    {
        QFETCH(QString, entry);
        QFETCH(QString, frequency);
        const QList<EntryMapping> mappings = mapEntry(entry, false);
        QCOMPARE(mappings.size(), 1);
        QVERIFY(mappings.first().record);
        // The frequency is compared as text.
        QCOMPARE(mappings.first().record->frequency, frequency);
    }

    void qsoLine_data()
    {
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QString>("line");
        // Without contest and EXCRecv the line starts at " - QSO: [" and ends with the reports;
        // EXCSent, operator and grid never appear.
        QTest::newRow("xml, no exchange") << QStringList{"",        "2024-01-15 18:30:05",
                                                         "OWNCALL", "DXCALL",
                                                         "14000",   "CW",
                                                         "599",     "599",
                                                         "",        "S",
                                                         "OP",      "JO"}
                                          << " - QSO: [2024-01-15 18:30:05] DXCALL (14000 - CW) RST 599/599";
        // A contest prefixes the line, RSTRecv comes before RSTSent (59/57), and EXCRecv follows
        // as EXCHANGE R.
        QTest::newRow("contest and exchange")
            << QStringList{"CQ", "T", "OWN", "DX", "7000", "SSB", "59", "57", "R", "S", "", ""}
            << "CQ - QSO: [T] DX (7000 - SSB) RST 59/57 EXCHANGE R";
    }
    void qsoLine()
    {
        QFETCH(QStringList, record);
        QFETCH(QString, line);
        // ::qsoLine and ::record are qualified because the slot qsoLine and the local variable
        // record hide the free functions of those names.
        QCOMPARE(::qsoLine(::record(record)), line);
    }

    // What the sender tool writes is what the client reads.
    void senderContacts_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("record");
        // Band 40m gives 7000, rcv 57 fills RSTRecv and snt 59 fills RSTSent; the & in the call
        // comes back as &, and no contest reaches the record.
        QTest::newRow("xml") << int(ContactFormat::Xml) << QStringList{"",     "2024-01-15 18:30:05",
                                                                       "OWN",  "DX&/P",
                                                                       "7000", "SSB",
                                                                       "57",   "59",
                                                                       "",     "",
                                                                       "OP",   "JO91"};
        // The ADIF text leaves a blank after each value, and that blank stays; the frequency,
        // derived from the band, has none.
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
        // Only a band is set, no frequency, so the stored frequency comes from 40m.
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
        const QList<EntryMapping> mappings = mapEntry(entry, false);
        QCOMPARE(mappings.size(), 1);
        QVERIFY(mappings.first().record);
        QCOMPARE(fields(*mappings.first().record), record);
    }

    // The sender tool prints what it sent; that is what arrives and is stored.
    void senderSaysWhatItSent()
    {
#ifdef Q_OS_WIN
        QSKIP("the sender tool is a Linux program of the test run");
#endif
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        QProcess sender;
        // The sender program's path comes from an environment variable; it sends one XML contact
        // to the receiver's port.
        sender.start(qEnvironmentVariable("CORVELA_SENDER_EXE"),
                     {"--port", QString::number(receiver.localPort()), "--format", "xml", "--mycall", "OWN",
                      "--call", "DX", "--band", "10m", "--mode", "SSB"});
        // Fails if the sender has not exited within 15 s.
        QVERIFY(sender.waitForFinished(15000));
        QCOMPARE(sender.exitCode(), 0);
        // Either a datagram arrives within 5 s or one was already waiting.
        QVERIFY(receiver.waitForReadyRead(5000) || receiver.hasPendingDatagrams());
        const QByteArray datagram = receiver.receiveDatagram().data();
        // The tool's single output line must name the format, both calls, the band and mode, the
        // port and the exact number of bytes received.
        QCOMPARE(QString::fromUtf8(sender.readAllStandardOutput()),
                 QStringLiteral("sent xml contact OWN x DX (10m, SSB) to 127.0.0.1:%1 (%2 bytes)\n")
                     .arg(receiver.localPort())
                     .arg(datagram.size()));
        QString entry = QString::fromUtf8(datagram);
        entry.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        const QList<EntryMapping> mappings = mapEntry(entry, false);
        QCOMPARE(mappings.size(), 1);
        // Band 10m in the XML gives 28000.
        QCOMPARE(mappings.first().record->frequency, QStringLiteral("28000"));
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestEntryMapping)
#include "tst_entrymapping.moc"
