#include "intake/EntryMapping.h"

#include "base/TextRules.h"
#include "intake/ContactDecoding.h"

namespace {

const QString DatetimeMissing = QStringLiteral("Datetime not regonized (empty)");
const QString EndOfRecord = QStringLiteral("<EOR>");
const QString EndOfHeader = QStringLiteral("<EOH>");

// The value of the first name that gives a non-empty one.
QString firstTagValue(const QString &str, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        QString value = getTagValue(str, QLatin1String(name));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// "20240115" and "183005" give "2024-01-15 18:30:05"; short texts give what exists.
QString adifDatetime(const QString &strADIFDate, const QString &strADIFTime)
{
    const QStringView date = TextRules::trimmed(strADIFDate);
    const QStringView time = TextRules::trimmed(strADIFTime);
    QString datetime;
    datetime.append(date.mid(0, 4)).append(u'-').append(date.mid(4, 2)).append(u'-').append(date.mid(6, 2));
    datetime.append(u' ').append(time.mid(0, 2)).append(u':').append(time.mid(2, 2)).append(u':');
    return datetime.append(time.mid(4, 2));
}

// What loggers name the root of a logged contact; an edit of one is a contact too.
bool isContactRoot(const QString &root)
{
    const QStringView localName = QStringView(root).mid(root.lastIndexOf(QLatin1Char(':')) + 1);
    return localName.compare(QLatin1String("contactinfo"), Qt::CaseInsensitive) == 0 ||
           localName.compare(QLatin1String("contactreplace"), Qt::CaseInsensitive) == 0;
}

// Why a contact's XML cannot be read; none when it only lacks a value.
std::optional<ContactDrop> unreadableContact(const XmlContactDocument &doc)
{
    QString call; // as far as the document could be read
    for (const XmlContactDocument::Child &child : doc.children) {
        if ((child.name == QLatin1String("call") || child.name.endsWith(QLatin1String(":call"))) &&
            child.text) {
            call = *child.text;
            break;
        }
    }
    if (!doc.wellFormed)
        return ContactDrop{call, QStringLiteral("its XML is not well-formed")};
    for (const char *name :
         {"timestamp", "mycall", "operator", "mode", "band", "call", "snt", "rcv", "gridsquare"}) {
        if (!XmlGetText(doc, QLatin1String(name)))
            return ContactDrop{
                call, QStringLiteral("<%1> holds elements instead of text").arg(QLatin1String(name))};
    }
    return std::nullopt;
}

// A record is returned when one was read, also one that lacks a required
// value; `drop` says why a contact that could not be read is not stored.
std::optional<ContactRecord> fromXml(const QString &str, QStringList &messages, QString &band,
                                     std::optional<ContactDrop> &drop)
{
    QString xmlMyCall, xmlCall, xmlMode, xmlBand, xmlTS, xmlSnt, xmlRcv, xmlGrid, xmlOp;
    const bool read =
        ParseContactInfoXML(str, xmlMyCall, xmlCall, xmlMode, xmlBand, xmlTS, xmlSnt, xmlRcv, xmlGrid, xmlOp);
    if (!read) {
        // Radio info, spots and scores are no contact; a contact that only
        // lacks a value comes back with what was read.
        const XmlContactDocument doc = parseXmlContactDocument(str);
        if (!isContactRoot(doc.root))
            return std::nullopt;
        drop = unreadableContact(doc);
        if (drop)
            return std::nullopt;
    }
    ContactRecord record;
    record.datetime = xmlTS;
    record.from = xmlMyCall;
    record.to = xmlCall;
    record.mode = xmlMode;
    band = xmlBand;
    if (!xmlBand.isEmpty())
        record.frequency = frequencyByBand(xmlBand);
    record.RSTSent = xmlSnt;
    record.RSTRecv = xmlRcv;
    record.grid = xmlGrid;
    record.operatorCall = xmlOp;
    if (read && record.datetime.isEmpty())
        messages << DatetimeMissing;
    return record;
}

ContactRecord fromTaggedText(const QString &str, QStringList &messages, QString &band)
{
    ContactRecord record;
    record.contest = getTagValue(str, QStringLiteral("contestname"));

    record.datetime = getTagValue(str, QStringLiteral("timestamp"));
    if (record.datetime.isEmpty()) {
        const QString strADIFDate = getTagValue(str, QStringLiteral("qso_date"));
        const QString strADIFTime = getTagValue(str, QStringLiteral("time_on"));
        if (!strADIFDate.isEmpty() && !strADIFTime.isEmpty())
            record.datetime = adifDatetime(strADIFDate, strADIFTime);
    }
    if (record.datetime.isEmpty())
        messages << DatetimeMissing;

    record.from = firstTagValue(str, {"mycall", "station_callsign"});
    if (record.from.isEmpty())
        messages << QStringLiteral("From not regonized (empty)");

    record.to = getTagValue(str, QStringLiteral("call"));
    record.frequency = getTagValue(str, QStringLiteral("txfreq"));
    record.mode = getTagValue(str, QStringLiteral("mode"));
    const QString strBand = getTagValue(str, QStringLiteral("band"));
    band = strBand;
    if (record.mode.isEmpty())
        messages << QStringLiteral("Mode not regonized (empty)");
    if (record.frequency.isEmpty())
        record.frequency = getTagValue(str, QStringLiteral("freq"));
    if (record.frequency.isEmpty() && !strBand.isEmpty())
        record.frequency = frequencyByBand(strBand);
    if (record.frequency.isEmpty())
        messages << QStringLiteral("Frequency not regonized (empty)");

    record.RSTRecv = firstTagValue(str, {"rcv", "rst_rcvd"});
    record.RSTSent = firstTagValue(str, {"snt", "rst_sent"});
    record.EXCRecv = firstTagValue(str, {"exchange1", "exch1"});
    record.EXCSent = firstTagValue(str, {"exchange2", "exch2"});
    record.operatorCall = getTagValue(str, QStringLiteral("operator"));
    record.grid = getTagValue(str, QStringLiteral("gridsquare"));
    return record;
}

// A logger's call-lookup broadcast carries a contact's elements but is none.
bool isLookup(const QString &str)
{
    const QString root = xmlRootName(str);
    const QStringView localName = QStringView(root).mid(root.lastIndexOf(QLatin1Char(':')) + 1);
    return localName.compare(QLatin1String("lookupinfo"), Qt::CaseInsensitive) == 0;
}

EntryMapping mapRecord(const QString &str, bool xml, bool devMode)
{
    EntryMapping result;
    result.text = str;
    if (str.isEmpty() || !TextRules::containsNoCase(str, u"call"))
        return result;
    if (xml && isLookup(str))
        return result;
    if (devMode)
        result.messages << str << QString(48, QLatin1Char('-'));

    QString band;
    std::optional<ContactRecord> record = xml ? fromXml(str, result.messages, band, result.drop)
                                              : std::optional(fromTaggedText(str, result.messages, band));
    if (!record)
        return result;
    if (hasRequiredFields(*record))
        result.record = std::move(record);
    else if (xml || str.contains(QLatin1Char('<'))) // text without a tag is no contact
        result.drop = ContactDrop{
            TextRules::trimmed(record->to).toString(),
            missingValues(*record, band, xml ? QStringLiteral("band") : QStringLiteral("frequency"))};
    return result;
}

// The records of a tagged text in text order, each with its "<EOR>"; text
// after the last "<EOR>" is a record too, so text without one is one record.
QStringList taggedRecords(const QString &str)
{
    qsizetype start = 0;
    const qsizetype headerEnd = TextRules::indexOfNoCase(str, EndOfHeader);
    const qsizetype firstEnd = TextRules::indexOfNoCase(str, EndOfRecord);
    if (headerEnd >= 0 && (firstEnd < 0 || headerEnd < firstEnd))
        start = headerEnd + EndOfHeader.size();
    QStringList records;
    for (qsizetype end = TextRules::indexOfNoCase(str, EndOfRecord, start); end >= 0;
         end = TextRules::indexOfNoCase(str, EndOfRecord, start)) {
        records.append(str.mid(start, end + EndOfRecord.size() - start));
        start = end + EndOfRecord.size();
    }
    if (!TextRules::trimmed(QStringView(str).mid(start)).isEmpty())
        records.append(str.mid(start));
    return records;
}

} // namespace

QList<EntryMapping> mapEntry(const QString &str, bool devMode)
{
    const bool xml = IsXmlContactInfo(str);
    const QStringList texts = xml ? QStringList{str} : taggedRecords(str);
    QList<EntryMapping> mappings;
    for (auto text = texts.crbegin(); text != texts.crend(); ++text) {
        EntryMapping mapping = mapRecord(*text, xml, devMode);
        if (mapping.record || mapping.drop || !mapping.messages.isEmpty())
            mappings.append(std::move(mapping));
    }
    return mappings;
}
