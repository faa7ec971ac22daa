/*
 * Builds the bytes of one contact datagram in XML or ADIF form from ContactFields. contactDatagram
 * first replaces an empty timestamp with the current UTC time, then dispatches on the format.
 * burstDatagram copies the fields and makes the worked callsign unique per index. The XML form
 * writes every element, empty or not, in a fixed order with CRLF line ends. The ADIF form skips
 * empty fields and ends with <eor>.
 */
#include "ContactTexts.h"

#include <QDateTime>

namespace {

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QByteArray xmlContact(const ContactFields &f, const QString &timestamp)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<contactinfo>\r\n");
    auto element = [&text](const char *name, const QString &value) {
        text += QStringLiteral("\t<%1>%2</%1>\r\n").arg(QLatin1String(name), xmlEscaped(value));
    };
    element("contestname", f.contest);
    element("timestamp", timestamp);
    element("mycall", f.mycall);
    element("band", f.band);
    element("txfreq", f.freq);
    element("operator", f.operatorCall);
    element("mode", f.mode);
    element("call", f.call);
    element("snt", f.snt);
    element("rcv", f.rcv);
    element("gridsquare", f.grid);
    text += QStringLiteral("</contactinfo>\r\n");
    return text.toUtf8();
}

QByteArray adifContact(const ContactFields &f, const QString &timestamp)
{
    // A timestamp not in this exact format gives an invalid QDateTime. Its toString is then empty,
    // so qso_date and time_on are left out.
    const QDateTime when = QDateTime::fromString(timestamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QByteArray text;
    auto tag = [&text](const char *name, const QString &value) {
        if (value.isEmpty())
            return;
        const QByteArray bytes = value.toUtf8();
        // The length is the UTF-8 byte count, not the character count. For example, call "DXCALL"
        // gives "<call:6>DXCALL ".
        text += '<' + QByteArray(name) + ':' + QByteArray::number(bytes.size()) + '>' + bytes + ' ';
    };
    tag("call", f.call);
    tag("mode", f.mode);
    tag("band", f.band);
    tag("freq", f.freq);
    tag("rst_sent", f.snt);
    tag("rst_rcvd", f.rcv);
    tag("qso_date", when.toString(QStringLiteral("yyyyMMdd")));
    tag("time_on", when.toString(QStringLiteral("HHmmss")));
    tag("station_callsign", f.mycall);
    tag("operator", f.operatorCall);
    tag("gridsquare", f.grid);
    tag("contestname", f.contest);
    return text + "<eor>";
}

} // namespace

QByteArray contactDatagram(const ContactFields &fields, ContactFormat format)
{
    const QString timestamp =
        fields.timestamp.isEmpty()
            ? QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            : fields.timestamp;
    return format == ContactFormat::Xml ? xmlContact(fields, timestamp) : adifContact(fields, timestamp);
}

QByteArray burstDatagram(const ContactFields &base, ContactFormat format, int index)
{
    ContactFields fields = base;
    // The index is written in upper-case base 36. For example, index 35 gives "DXCALL/Z" and 36
    // gives "DXCALL/10".
    fields.call = base.call + QLatin1Char('/') + QString::number(index, 36).toUpper();
    return contactDatagram(fields, format);
}
