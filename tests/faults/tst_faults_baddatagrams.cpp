// Datagrams the real client takes without storing: a contact it cannot store
// says so in one line that names the worked callsign, repeats of one reason
// are collapsed, datagrams that are no contact stay silent, and a flood of
// datagrams too long to receive writes two lines instead of one each.

#include "FaultRig.h"

#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUdpSocket>

using TestSupport::ClientProcess;

namespace {

// Every line for a dropped contact starts with this text, and QStringList::filter matches it as a
// substring, so the tests below count only those lines.
const QString NotStored = QStringLiteral("Contact not stored");

// Wraps `children` in a declaration, a `root` element and an app child, with CRLF breaks, then
// encodes it as UTF-8; the root name decides which kind of message the client sees, such as
// contactinfo or RadioInfo.
QByteArray n1mm(const QString &root, const QString &children)
{
    return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<" + root + ">\r\n\t<app>N1MM</app>\r\n" +
            children + "\r\n</" + root + ">\r\n")
        .toUtf8();
}

// The children of a contact logged by N1MM Logger+ with `call`.
QString contactChildren(const QString &call)
{
    // The call goes in unescaped, so a test can append or prepend raw markup; the timestamp, band,
    // mode and RST values here must match those that qsoLineOf expects.
    return "\t<timestamp>2026-10-07 "
           "08:48:27</timestamp>\r\n\t<mycall>SQ8BWM</mycall>\r\n\t<band>14</band>\r\n"
           "\t<mode>CW</mode>\r\n\t<call>" +
           call + "</call>\r\n\t<snt>599</snt>\r\n\t<rcv>599</rcv>\r\n\t<comment></comment>";
}

// The client's line for a stored contact: band 14 shows as 14000 and both RSTs as 599, so it
// matches only contacts built by contactChildren.
QString qsoLineOf(const QString &call)
{
    return " - QSO: [2026-10-07 08:48:27] " + call + " (14000 - CW) RST 599/599";
}

// A fresh socket per datagram; true only when the whole datagram was written, and an empty
// datagram counts as sent because 0 equals its size.
bool send(const QByteArray &datagram)
{
    QUdpSocket socket;
    return socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), FaultRig::BroadcastPort) ==
           datagram.size();
}

// The activity-log lines of the client's stdout, without their time.
QStringList logLines(ClientProcess &client)
{
    // Drops everything up to and including the first "] "; for a line without one, indexOf gives
    // -1 and mid(1) removes only its first character.
    QStringList lines;
    for (const QString &line : client.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.mid(line.indexOf(QLatin1String("] ")) + 2);
    return lines;
}

} // namespace

class TestFaultsBadDatagrams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void droppedContactsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        // The contact row with the & after the call expects W1AW to be named, the one with the &
        // before it expects no callsign, because only a parse that reached the call can name it.
        QTest::addColumn<QString>("line"); // empty: the datagram is no contact and stays silent
        const QString contact = contactChildren(QStringLiteral("W1AW"));
        QTest::newRow("xml, unescaped & after the call")
            << n1mm("contactinfo", contact + "<name>Tom & Jerry</name>")
            << "Contact not stored (W1AW): its XML is not well-formed";
        QTest::newRow("xml, unescaped & before the call")
            << n1mm("contactinfo", "<qth>Bath & Wells</qth>" + contact)
            << "Contact not stored: its XML is not well-formed";
        // The copy is needed because replace changes its string in place and `contact` is const.
        QTest::newRow("xml, empty snt")
            << n1mm("contactinfo", QString(contact).replace("599</snt>", "</snt>"))
            << "Contact not stored (W1AW): RST sent is empty";
        // The contactreplace root is treated as a contact, just like contactinfo.
        QTest::newRow("xml, no mode") << n1mm("contactreplace", QString(contact).remove("<mode>CW</mode>"))
                                      << "Contact not stored (W1AW): mode is empty";
        QTest::newRow("xml, band unknown")
            << n1mm("contactinfo", QString(contact).replace("<band>14</band>", "<band>23cm</band>"))
            << "Contact not stored (W1AW): band 23cm is unknown";
        QTest::newRow("adif, no RST")
            << QByteArray("<call:4>W1AW <qso_date:8>20261005 <time_on:6>125817 <mode:3>FT8 <band:3>20m "
                          "<station_callsign:6>SQ8BWM <eor>\r\n")
            << "Contact not stored (W1AW): RST received and RST sent are empty";
        QTest::newRow("adif, no call")
            << QByteArray("<qso_date:8>20261005 <time_on:6>125817 <mode:3>FT8 <band:3>20m <rst_sent:3>-13 "
                          "<rst_rcvd:2>+0 <station_callsign:6>SQ8BWM <eor>")
            << "Contact not stored: worked callsign is empty";

        // From here on every row expects silence: other message kinds, including lookupinfo with
        // full contact children, an empty datagram, a bare line break and foreign text.
        QTest::newRow("radio info") << n1mm("RadioInfo",
                                            "<StationName>PC1</StationName><RadioNr>1</RadioNr>"
                                            "<Freq>1402500</Freq><Mode>CW</Mode>"
                                            "<OpCall>SQ8BWM</OpCall><IsRunning>False</IsRunning>")
                                    << QString();
        QTest::newRow("application info")
            << n1mm("AppInfo", "<dbname>x.s3db</dbname><contestnr>1</contestnr><contestname>DX</contestname>")
            << QString();
        QTest::newRow("spot with an unescaped &")
            << n1mm("spot",
                    "<dxcall>K1ABC</dxcall><frequency>14025.0</frequency><spottercall>W1AW</spottercall>"
                    "<comment>up 1 & QRZ</comment><action>add</action><mode>CW</mode>")
            << QString();
        QTest::newRow("score") << n1mm("dynamicresults", "<contest>DX</contest><call>SQ8BWM</call>"
                                                         "<class power=\"HIGH\" mode=\"CW\"></class>"
                                                         "<qth><cqzone>15</cqzone></qth><score>100</score>")
                               << QString();
        QTest::newRow("call lookup") << n1mm("lookupinfo", contact) << QString();
        QTest::newRow("contact deleted")
            << n1mm("contactdelete", "<call>W1AW</call><ID>65ba385c</ID>") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("only a line break") << QByteArray("\r\n") << QString();
        QTest::newRow("other protocol")
            << QByteArray(
                   "ADDQSO: \"STN1\" \"\" \"STN1\" 1762202297 1440000 0 12 0 0 0 2 2 \"DM2RN\" \"599\"")
            << QString();
    }
    // The sentinel goes first: the datagram, being newer, is drained before it.
    void droppedContactsAreNamed()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, line);
        ClientProcess client;
        QVERIFY(FaultRig::startClient(client));
        // The sentinel's QSO line is the wait condition; because the datagram is handled before
        // it, the test's own line is already written when the sentinel line appears.
        QVERIFY(send(n1mm("contactinfo", contactChildren(QStringLiteral("SENTINEL")))));
        QVERIFY(send(datagram));
        QVERIFY(client.waitForOutput(qsoLineOf(QStringLiteral("SENTINEL"))));
        QCOMPARE(client.terminate(), 0);
        const QStringList lines = logLines(client);
        if (line.isEmpty()) {
            QCOMPARE(lines.filter(NotStored), QStringList());
        } else {
            QCOMPARE(lines.filter(NotStored), QStringList{line});
            // The expected line must come directly before the sentinel's line; if it were missing,
            // indexOf would give -1 and the sum 0, which fails unless the sentinel line were
            // first.
            QCOMPARE(lines.indexOf(line) + 1, lines.indexOf(qsoLineOf(QStringLiteral("SENTINEL"))));
        }
        // Only the sentinel is stored, whatever the datagram was.
        QCOMPARE(FaultRig::storedCount(client.databasePath()), 1);
    }

    // Newest first: the last contact sent is named at once, the older ones
    // with the same fault in one line when the minute ends or the client closes.
    void repeatsOfOneReasonAreCollapsed()
    {
        ClientProcess client;
        QVERIFY(FaultRig::startClient(client));
        QVERIFY(send(n1mm("contactinfo", contactChildren(QStringLiteral("SENTINEL")))));
        // Five contacts with an empty RST sent share one reason; replace works on the temporary
        // returned by contactChildren.
        for (const QString call : {"RPT1", "RPT2", "RPT3", "RPT4", "RPT5"})
            QVERIFY(send(n1mm("contactinfo", contactChildren(call).replace("599</snt>", "</snt>"))));
        // AMP is sent last, so it is the newest and comes first in the expected list.
        QVERIFY(send(n1mm("contactinfo", contactChildren("AMP") + "<name>Tom & Jerry</name>")));
        QVERIFY(client.waitForOutput(qsoLineOf(QStringLiteral("SENTINEL"))));
        QCOMPARE(client.terminate(), 0);
        // Expected order: AMP, then RPT5 named at once as the newest of its reason, then the older
        // four collapsed newest first, written when terminate closes the client.
        QCOMPARE(logLines(client).filter(NotStored),
                 (QStringList{"Contact not stored (AMP): its XML is not well-formed",
                              "Contact not stored (RPT5): RST sent is empty",
                              "Contact not stored: RST sent is empty (4 more in the last minute: RPT4, RPT3, "
                              "RPT2, RPT1)"}));
    }

    // Each datagram too long to receive used to write its own line.
    void floodOfOversizeDatagramsWritesTwoLines()
    {
        ClientProcess client;
        QVERIFY(FaultRig::startClient(client));
        constexpr int Datagrams = 20000;
        QUdpSocket socket;
        // 6000 bytes exceed the client's 5120-byte receive buffer, so each of these is dropped.
        const QByteArray tooLong(6000, 'x');
        int sent = 0;
        for (int i = 0; i < Datagrams; ++i)
            sent += socket.writeDatagram(tooLong, QHostAddress(QHostAddress::LocalHost),
                                         FaultRig::BroadcastPort) == tooLong.size();
        // Writes can fail once the local socket buffer fills, so more than half of the 20000 sends
        // must succeed.
        QVERIFY(sent > Datagrams / 2);
        // The flood may still fill the socket when the sentinel comes: it is
        // sent again until it is stored.
        QElapsedTimer sinceSent;
        QVERIFY(TestSupport::waitUntil(
            [&] {
                if (client.output().contains(qsoLineOf(QStringLiteral("SENTINEL"))))
                    return true;
                // sinceSent starts out invalid, so the first poll sends the sentinel at once;
                // after that it is resent every 2 s until its QSO line appears.
                if (!sinceSent.isValid() || sinceSent.elapsed() > 2000) {
                    send(n1mm("contactinfo", contactChildren(QStringLiteral("SENTINEL"))));
                    sinceSent.start();
                }
                return false;
            },
            60000));
        QCOMPARE(client.terminate(), 0);

        const QStringList lines = logLines(client).filter(QStringLiteral("UDP Exception"));
        const QString first =
            QStringLiteral("UDP Exception: a datagram longer than the 5120-byte receive buffer was dropped");
        // Exactly two lines: the first dropped datagram named alone, then one collapsed line
        // counting the rest.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), first);
        QVERIFY2(lines.last().startsWith(first + " (") && lines.last().endsWith(" more in the last minute)"),
                 qPrintable(lines.last()));
        // Takes the text after the last '(', such as "19999 more in the last minute)", and its
        // first word; a count of at least 1 and below `sent` fits, since the first drop is already
        // named.
        const int more = lines.last().section(QLatin1Char('('), -1).section(QLatin1Char(' '), 0, 0).toInt();
        QVERIFY2(more >= 1 && more < sent, qPrintable(lines.last()));
    }
};

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestFaultsBadDatagrams)
#include "tst_faults_baddatagrams.moc"
