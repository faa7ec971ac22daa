/*
 * Reads contact texts without any shared state. parseXmlContactDocument reduces an XML record to
 * its root and that root's direct children. XmlGetText searches that flat list, and
 * ParseContactInfoXML fills its nine outputs from it. getTagValue reads tagged text by cutting it
 * at each "<", and frequencyByBand turns band names into kHz through a fixed table.
 */
#include "intake/ContactDecoding.h"

#include "base/TextRules.h"

#include <QXmlStreamReader>

#include <array>

namespace {

// Exact match, or the part after the last colon matches. So "n:call" and "a:b:call" match "call",
// with the case kept.
bool nameMatches(const QString &name, const QString &wanted)
{
    if (name == wanted)
        return true;
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 && QStringView(name).mid(colon + 1) == wanted;
}

} // namespace

XmlContactDocument parseXmlContactDocument(QStringView S)
{
    XmlContactDocument doc;
    QXmlStreamReader reader(S.toString());
    // With namespace processing off, qualifiedName keeps prefixes as written; nameMatches deals
    // with them when names are compared.
    reader.setNamespaceProcessing(false);
    // The depth counts open elements: 1 is the root, 2 its children, 3 marks the current child as
    // nested.
    int depth = 0;
    QString childName;
    QString childText;
    bool childNested = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // The whole document is refused; the empty result also has wellFormed false.
            return {};
        case QXmlStreamReader::StartElement:
            ++depth;
            // Only the first top-level element is kept as the root.
            if (depth == 1 && doc.root.isEmpty()) {
                doc.root = reader.qualifiedName().toString();
            } else if (depth == 2) {
                childName = reader.qualifiedName().toString();
                childText.resize(0);
                childNested = false;
            } else if (depth == 3) {
                childNested = true;
            }
            break;
        case QXmlStreamReader::Characters:
            // Text is collected only directly inside a child; text inside a grandchild is ignored,
            // and that child ends with no value.
            if (depth == 2)
                childText += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // For example, <call> W1AW </call> gives {"call", "W1AW"}, while <band><x/></band>
            // gives {"band", no value}.
            if (depth == 2 && childNested)
                doc.children.append({childName, std::nullopt});
            else if (depth == 2)
                doc.children.append({childName, TextRules::trimmed(childText).toString()});
            --depth;
            break;
        default:
            break;
        }
    }
    // An error ends the loop, because atEnd turns true; children read before the error stay in the
    // result.
    doc.wellFormed = !reader.hasError();
    return doc;
}

bool IsXmlContactInfo(QStringView S)
{
    // This is a marker test, not a parse: "<contactinfo" anywhere, or a trimmed text starting with
    // "<?xml", in any case.
    return TextRules::containsNoCase(S, u"<CONTACTINFO") ||
           TextRules::startsWithNoCase(TextRules::trimmed(S), u"<?XML");
}

// A separate pass that stops at the first start element, so later faults in the text do not affect
// the result.
QString xmlRootName(QStringView S)
{
    QXmlStreamReader reader(S.toString());
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            return reader.qualifiedName().toString();
        if (token == QXmlStreamReader::DTD)
            return {};
    }
    return {};
}

std::optional<QString> XmlGetText(const XmlContactDocument &Doc, const QString &NodeName)
{
    if (!Doc.wellFormed)
        return QString();
    for (const XmlContactDocument::Child &child : Doc.children) {
        // The first matching child wins; later duplicates are ignored.
        if (nameMatches(child.name, NodeName))
            return child.text;
    }
    return QString();
}

bool ParseContactInfoXML(QStringView S, QString &MyCall, QString &Call_, QString &Mode, QString &BandOrFreq,
                         QString &TimeStamp, QString &Snt, QString &Rcv, QString &Grid, QString &OperatorCall)
{
    // Cleared first, so a false return for a faulty document leaves every output empty.
    MyCall.clear();
    Call_.clear();
    Mode.clear();
    BandOrFreq.clear();
    TimeStamp.clear();
    Snt.clear();
    Rcv.clear();
    Grid.clear();
    OperatorCall.clear();

    const XmlContactDocument doc = parseXmlContactDocument(S);
    if (!doc.wellFormed)
        return false;
    // The names are looked up in exact lower case; a child named "Call" does not match "call".
    const std::pair<QString *, const char *> wanted[] = {{&TimeStamp, "timestamp"},
                                                         {&MyCall, "mycall"},
                                                         {&OperatorCall, "operator"},
                                                         {&Mode, "mode"},
                                                         {&BandOrFreq, "band"},
                                                         {&Call_, "call"},
                                                         {&Snt, "snt"},
                                                         {&Rcv, "rcv"},
                                                         {&Grid, "gridsquare"}};
    for (const auto &[output, name] : wanted) {
        const std::optional<QString> text = XmlGetText(doc, QLatin1String(name));
        // A nested child among the nine ends the read with false. Outputs earlier in the table
        // order keep their values: a nested <mode> leaves TimeStamp, MyCall and OperatorCall
        // filled.
        if (!text)
            return false;
        *output = *text;
    }
    // Absent optional children, such as gridsquare, give empty outputs, not a failure.
    return !MyCall.isEmpty() && !Call_.isEmpty() && !Mode.isEmpty();
}

QString getTagValue(QStringView str, const QString &tagName)
{
    // Each piece runs from just after one "<" to the next "<". The text before the first "<" is
    // tested as a piece too.
    qsizetype pieceStart = 0;
    while (true) {
        const qsizetype nextOpen = str.indexOf(QLatin1Char('<'), pieceStart);
        const qsizetype pieceEnd = nextOpen < 0 ? str.size() : nextOpen;
        const QStringView piece = str.mid(pieceStart, pieceEnd - pieceStart);
        // A prefix test: in "<CALL:4>W1AW<MODE:2>CW" the tag "CALL" finds the piece "CALL:4>W1AW",
        // and the value is "W1AW".
        if (TextRules::startsWithNoCase(piece, tagName)) {
            const qsizetype close = piece.indexOf(QLatin1Char('>'));
            // The first matching piece with no ">" ends the search with an empty result.
            if (close < 0)
                return {};
            const qsizetype valueEnd = piece.indexOf(QLatin1Char('>'), close + 1);
            return piece.mid(close + 1, valueEnd < 0 ? -1 : valueEnd - close - 1).toString();
        }
        if (nextOpen < 0)
            return {};
        pieceStart = nextOpen + 1;
    }
}

QString frequencyByBand(const QString &band)
{
    QString cleanBand = TextRules::upper(TextRules::trimmed(band));
    // Tested before the trailing M is cut, which would leave "70C".
    if (cleanBand == QLatin1String("70CM"))
        return QStringLiteral("430000");
    const bool metreName = cleanBand.endsWith(QLatin1Char('M'));
    // For example, "20m" becomes "20" and gives 14000, and "14,0" becomes "14.0" below and gives
    // the same.
    if (metreName)
        cleanBand.chop(1);
    // The table lists "10" as 10.1 MHz, as contest loggers give bands in MHz;
    // a metre name of 10 is the 10 m band.
    if (metreName && cleanBand == QLatin1String("10"))
        return QStringLiteral("28000");
    // Loggers on a comma-locale machine write the band in MHz with a comma.
    cleanBand.replace(QLatin1Char(','), QLatin1Char('.'));

    struct Row
    {
        // Rows with two names leave the third place null through aggregate initialisation.
        std::array<const char *, 3> names; // unused places are null
        const char *frequency;
    };
    static const Row table[] = {
        {{"160", "1.8"}, "1800"},
        {{"80", "3.5"}, "3500"},
        {{"60", "5.3"}, "5351"},
        {{"40", "7", "7.0"}, "7000"},
        {{"30", "10", "10.1"}, "10100"},
        {{"20", "14", "14.0"}, "14000"},
        {{"17", "18", "18.1"}, "18068"},
        {{"15", "21", "21.0"}, "21000"},
        {{"12", "24", "24.9"}, "24890"},
        {{"28", "28.0"}, "28000"},
        {{"6", "50", "50.0"}, "50000"},
        {{"2", "144", "144.0"}, "144000"},
        {{"70CM", "430", "440"}, "430000"},
    };
    // The first row with a matching name wins.
    for (const Row &row : table) {
        for (const char *name : row.names) {
            if (name && cleanBand == QLatin1String(name))
                return QString::fromLatin1(row.frequency);
        }
    }
    return {};
}
