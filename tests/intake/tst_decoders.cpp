// The pure decoders: bytes to text, telling XML from tagged text, reading the
// XML record and the tags, and the band table.

#include "intake/BytesToString.h"
#include "intake/ContactDecoding.h"

#include <QTest>

namespace {

// Each input row of ParseContactInfoXML: the text, the result, and the call it reads.
QString contact(const QString &children)
{
    // Wraps the children in a declaration and a contactinfo root; rows that need another root or
    // an encoding build their text by hand.
    return QStringLiteral("<?xml version=\"1.0\"?><contactinfo>") + children +
           QStringLiteral("</contactinfo>");
}

// The children that every passing row carries besides call; the "mode missing" row shows a record
// without mode reads as false.
const QString MinimalChildren = QStringLiteral("<mycall>OWNCALL</mycall><mode>CW</mode>");

// Nine entity levels, each ten references to the level below, so &lol9; would stand for 10^9
// copies of "lol", three billion characters; the parser must answer false instead.
QString billionLaughs()
{
    QString dtd = QStringLiteral("<!DOCTYPE contactinfo [<!ENTITY lol \"lol\">");
    QString previous = QStringLiteral("lol");
    for (int level = 1; level <= 9; ++level) {
        const QString name = QStringLiteral("lol%1").arg(level);
        // For level 1 this declares lol1 as ten &lol; references, then `previous` moves on, so
        // lol9 refers to lol8.
        dtd += QStringLiteral("<!ENTITY %1 \"").arg(name) +
               QStringLiteral("&%1;").arg(previous).repeated(10) + QStringLiteral("\">");
        previous = name;
    }
    return QStringLiteral("<?xml version=\"1.0\"?>") + dtd + QStringLiteral("]><contactinfo>") +
           MinimalChildren + QStringLiteral("<call>&lol9;</call></contactinfo>");
}

} // namespace

// Each _data slot fills a table, and the slot of the same name runs once per row with the values
// fetched from it.
class TestDecoders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytesToText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("utf-8 e acute") << QByteArray("\xC3\xA9") << QStringLiteral("\u00E9");
        // A byte that is not valid UTF-8 becomes U+FFFD instead of failing, so every datagram
        // yields some text.
        QTest::newRow("lone byte E9") << QByteArray("\xE9") << QStringLiteral("\uFFFD");
        // The length 3 keeps the NUL inside the array; without it the literal would end after "a".
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3)
                                  << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        // The UTF-8 byte-order mark is not stripped: it stays as U+FEFF in front of the first tag.
        QTest::newRow("leading byte-order mark kept")
            << QByteArray("\xEF\xBB\xBF<call:2>AB") << QStringLiteral("\uFEFF<call:2>AB");
        QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF") << QStringLiteral("\uFEFF");
        QTest::newRow("line breaks kept") << QByteArray("abc\r\ndef") << QStringLiteral("abc\r\ndef");
    }
    void bytesToText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(BytesToStringSafe(bytes), text);
    }

    void isXml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("xml");
        // Blanks and tabs before the declaration are skipped, but a declaration after any other
        // character does not count; contactinfo counts anywhere and in any case.
        QTest::newRow("blanks then lower-case declaration")
            << QStringLiteral("  \t<?xml version=\"1.0\"?><x/>") << true;
        QTest::newRow("contactinfo in the middle, any case")
            << QStringLiteral("junk <ContactInfo> more") << true;
        QTest::newRow("tagged text") << QStringLiteral("<CALL:6>DXCALL <MODE:2>CW") << false;
        QTest::newRow("declaration not at the start") << QStringLiteral("x<?xml version=\"1.0\"?>") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void isXml()
    {
        QFETCH(QString, text);
        QFETCH(bool, xml);
        QCOMPARE(IsXmlContactInfo(text), xml);
    }

    void parseXml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("call");
        const QString callDx = QStringLiteral("<call>DXCALL</call>");
        // Each row holds the text, the expected result and the expected call; the call is compared
        // only on success, so false rows carry an empty one.
        QTest::newRow("contactinfo") << contact(MinimalChildren + callDx) << true << "DXCALL";
        // The root name is not checked: a qso root passes as well.
        QTest::newRow("other root name") << QStringLiteral("<?xml version=\"1.0\"?><qso>") + MinimalChildren +
                                                callDx + QStringLiteral("</qso>")
                                         << true << "DXCALL";
        QTest::newRow("mode missing")
            << contact(QStringLiteral("<mycall>A</mycall>") + callDx) << false << "";
        // Names match case-sensitively, so Call leaves the record without a call.
        QTest::newRow("capital C") << contact(MinimalChildren + QStringLiteral("<Call>DXCALL</Call>"))
                                   << false << "";
        // Only direct children of the root are read.
        QTest::newRow("one level deeper")
            << contact(MinimalChildren + QStringLiteral("<x>") + callDx + QStringLiteral("</x>")) << false
            << "";
        QTest::newRow("blanks trimmed")
            << contact(MinimalChildren + QStringLiteral("<call> DXCALL </call>")) << true << "DXCALL";
        // An empty or self-closing call counts as a missing call.
        QTest::newRow("empty call") << contact(MinimalChildren + QStringLiteral("<call></call>")) << false
                                    << "";
        QTest::newRow("self-closing call")
            << contact(MinimalChildren + QStringLiteral("<call/>")) << false << "";
        QTest::newRow("first of two")
            << contact(MinimalChildren + callDx + QStringLiteral("<call>SECOND</call>")) << true << "DXCALL";
        // The prefix is dropped before matching, so n:call reads as call.
        QTest::newRow("namespace prefix ignored")
            << contact(MinimalChildren + QStringLiteral("<n:call>DXCALL</n:call>")) << true << "DXCALL";
        // Entity and CDATA text are joined: D&amp;X followed by the CDATA <1> gives D&X<1>.
        QTest::newRow("entity and CDATA")
            << contact(MinimalChildren + QStringLiteral("<call>D&amp;X<![CDATA[<1>]]></call>")) << true
            << "D&X<1>";
        // Elements inside a wanted child fail the record, while elements inside an unwanted child
        // are ignored.
        QTest::newRow("wanted child holds elements")
            << contact(MinimalChildren + QStringLiteral("<call>DX<b>1</b></call>")) << false << "";
        QTest::newRow("unwanted child holds elements")
            << contact(MinimalChildren + callDx + QStringLiteral("<extra><b>1</b></extra>")) << true
            << "DXCALL";
        // Text that is not well-formed gives false: a wrong end tag, chopped(5) cutting "info>"
        // from the closing tag, or a second root.
        QTest::newRow("not well-formed")
            << contact(MinimalChildren + QStringLiteral("<call>DXCALL</mode>")) << false << "";
        QTest::newRow("truncated") << contact(MinimalChildren + callDx).chopped(5) << false << "";
        QTest::newRow("two roots") << contact(MinimalChildren + callDx) + QStringLiteral("<x/>") << false
                                   << "";
        // Entity rows: the nested expansion, an external SYSTEM entity and an undeclared entity
        // all read as false.
        QTest::newRow("billion laughs") << billionLaughs() << false << "";
        QTest::newRow("external entity")
            << QStringLiteral(
                   "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><c>") +
                   MinimalChildren + QStringLiteral("<call>&e;</call></c>")
            << false << "";
        QTest::newRow("undeclared entity")
            << contact(MinimalChildren + QStringLiteral("<call>&e;</call>")) << false << "";
        // 100000 nested elements after the call still pass, so depth alone does not fail the
        // parse.
        QTest::newRow("deeply nested")
            << contact(MinimalChildren + callDx + QStringLiteral("<a>").repeated(100000) +
                       QStringLiteral("</a>").repeated(100000))
            << true << "DXCALL";
        QTest::newRow("NUL inside") << contact(MinimalChildren + QStringLiteral("<call>DX") + QChar(0) +
                                               QStringLiteral("</call>"))
                                    << false << "";
        // The encoding declaration has no effect on text that is already decoded: characters
        // beyond iso-8859-1 come through as given.
        QTest::newRow("encoding declaration on text")
            << QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><c>") + MinimalChildren +
                   QStringLiteral("<call>\u0141\u00F3d\u017A</call></c>")
            << true << QStringLiteral("\u0141\u00F3d\u017A");
    }
    void parseXml()
    {
        QFETCH(QString, text);
        QFETCH(bool, result);
        QFETCH(QString, call);
        // QFETCH has already declared a local named call, so the out-parameter takes another name.
        QString myCall, call_, mode, band, timeStamp, snt, rcv, grid, op;
        QCOMPARE(ParseContactInfoXML(text, myCall, call_, mode, band, timeStamp, snt, rcv, grid, op), result);
        if (result) {
            QCOMPARE(call_, call);
            QCOMPARE(myCall, QStringLiteral("OWNCALL"));
            QCOMPARE(mode, QStringLiteral("CW"));
        }
    }

    // Every child has a distinct value, so any two out-parameters filled from the wrong child
    // would show; grid comes from gridsquare.
    void parseXmlReadsAllNine()
    {
        const QString text = contact(QStringLiteral(
            "<timestamp>2024-01-15 "
            "18:30:05</timestamp><mycall>OWN</mycall><operator>OP</operator><mode>CW</mode>"
            "<band>14</band><call>DX</call><snt>599</snt><rcv>579</rcv><gridsquare>JO91</gridsquare>"));
        QString myCall, call_, mode, band, timeStamp, snt, rcv, grid, op;
        QVERIFY(ParseContactInfoXML(text, myCall, call_, mode, band, timeStamp, snt, rcv, grid, op));
        const QStringList read{timeStamp, myCall, op, mode, band, call_, snt, rcv, grid};
        QCOMPARE(read,
                 (QStringList{"2024-01-15 18:30:05", "OWN", "OP", "CW", "14", "DX", "599", "579", "JO91"}));
    }

    void tagValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // Names match case-insensitively, and the value runs up to the next '<' with its trailing
        // blank kept.
        QTest::newRow("value keeps trailing blank") << "<CALL:6>DXCALL <MODE:2>CW"
                                                    << "call"
                                                    << "DXCALL ";
        QTest::newRow("mycall before call") << "<MYCALL:3>OWN<CALL:2>DX"
                                            << "call"
                                            << "DX";
        QTest::newRow("mycall asked") << "<CALL:2>DX<MYCALL:3>OWN"
                                      << "MyCall"
                                      << "OWN";
        // The declared length is ignored: <call:2>DXCALL gives DXCALL, not DX.
        QTest::newRow("declared length ignored") << "<call:2>DXCALL<eor>"
                                                 << "call"
                                                 << "DXCALL";
        QTest::newRow("no closing bracket") << "<call:6 DXCALL<mode:2>CW"
                                            << "call"
                                            << "";
        QTest::newRow("next tag right after") << "<call:0><mode:2>CW"
                                              << "call"
                                              << "";
        QTest::newRow("no length") << "<call>DXCALL"
                                   << "call"
                                   << "DXCALL";
        // A tag matches when its name starts with the asked name, so band_rx matches band and,
        // coming first, wins; mycall does not start with call and never matches it.
        QTest::newRow("prefix match wins") << "<band_rx:3>40m<band:3>20m"
                                           << "band"
                                           << "40m";
        QTest::newRow("absent") << "<mode:2>CW"
                                << "call"
                                << "";
        // The value also stops at a second '>': D>X gives D.
        QTest::newRow("value up to next >") << "<call:2>D>X<mode>CW"
                                            << "call"
                                            << "D";
        // Only the first match is returned, even past an eor, so two records read as the first.
        QTest::newRow("first record only") << "<call>A<eor><call>B<eor>"
                                           << "call"
                                           << "A";
        // Text before the first '<' is a piece too, so call>X matches ahead of <call>Y.
        QTest::newRow("text before first tag is a piece") << "call>X<call>Y"
                                                          << "call"
                                                          << "X";
    }
    void tagValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(getTagValue(text, name), value);
    }

    void band_data()
    {
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("frequency");
        // Unknown bands give empty text: 23cm, 4m, 20MM, and 14.000 or 14,000 though 14,0 maps. A
        // bare 10 maps to 10100, while 10m maps to 28000.
        const QList<QPair<QString, QString>> rows = {
            {"20m", "14000"},   {" 40M ", "7000"},   {"160M", "1800"},  {"2M", "144000"},  {"70cm", "430000"},
            {"10M", "28000"},   {"14.000", ""},      {"23cm", ""},      {"28", "28000"},   {"28.0", "28000"},
            {"1.8", "1800"},    {"5.3", "5351"},     {"18.1", "18068"}, {"24.9", "24890"}, {"6m", "50000"},
            {"440", "430000"},  {"70CMM", "430000"}, {"20MM", ""},      {"", ""},          {"M", ""},
            {"1,8", "1800"},    {"3,5", "3500"},     {"14,0", "14000"}, {"7,0 ", "7000"},  {"14,000", ""},
            {"3.5\t", "3500"},  {"144.0", "144000"}, {"21", "21000"},   {"4m", ""},        {"10m", "28000"},
            {" 10M ", "28000"}, {"10", "10100"},     {"10.1", "10100"}, {"10MM", ""},      {"30m", "10100"}};
        // Brackets in the row name keep blanks visible and give the empty band a name.
        for (const auto &[band, frequency] : rows)
            QTest::newRow(qPrintable(QStringLiteral("[%1]").arg(band))) << band << frequency;
    }
    void band()
    {
        QFETCH(QString, band);
        QFETCH(QString, frequency);
        QCOMPARE(frequencyByBand(band), frequency);
    }
};

QTEST_GUILESS_MAIN(TestDecoders)
#include "tst_decoders.moc"
