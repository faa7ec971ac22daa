/*
 * Turns stored contacts into ADIF text: each field is trimmed, UTF-8 encoded and tagged with its
 * byte length, empty fields are dropped, and record ends each contact with <EOR>. The stored
 * frequency and date texts, whose units and separators vary, pass through frequencyMHz, bandOf and
 * dateTime before they become fields. writeFile streams the header and the records into a
 * QSaveFile, reading contacts either by id or page by page. It replaces the target only when every
 * read and write succeeded.
 */
#include "app/engine/AdifExport.h"

#include "platform/Functions.h"
#include "store/ContactStore.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTime>

namespace AdifExport {

namespace {

// Both ends belong to the band, because bandOf tests with >= and <=.
struct Band
{
    double lowMHz;
    double highMHz;
    const char *name;
};

// The amateur bands of ADIF's band enumeration.
constexpr Band Bands[] = {
    {0.1357, 0.1378, "2190m"}, {0.472, 0.479, "630m"},    {1.8, 2.0, "160m"},
    {3.5, 4.0, "80m"},         {5.06, 5.45, "60m"},       {7.0, 7.3, "40m"},
    {10.1, 10.15, "30m"},      {14.0, 14.35, "20m"},      {18.068, 18.168, "17m"},
    {21.0, 21.45, "15m"},      {24.89, 24.99, "12m"},     {28.0, 29.7, "10m"},
    {50.0, 54.0, "6m"},        {70.0, 71.0, "4m"},        {144.0, 148.0, "2m"},
    {222.0, 225.0, "1.25m"},   {420.0, 450.0, "70cm"},    {902.0, 928.0, "33cm"},
    {1240.0, 1300.0, "23cm"},  {2300.0, 2450.0, "13cm"},  {3300.0, 3500.0, "9cm"},
    {5650.0, 5925.0, "6cm"},   {10000.0, 10500.0, "3cm"}, {24000.0, 24250.0, "1.25cm"},
};

QString trimmed(const QString &text)
{
    return text.trimmed();
}

} // namespace

QString bandOf(double megahertz)
{
    for (const Band &band : Bands) {
        if (megahertz >= band.lowMHz && megahertz <= band.highMHz)
            return QString::fromLatin1(band.name);
    }
    return {};
}

std::optional<double> frequencyMHz(const QString &frequency)
{
    QString text = trimmed(frequency);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Text that does not parse, zero and negative values give nothing.
    if (!ok || value <= 0)
        return std::nullopt;
    // Below 1000 the value is taken as MHz even when it is outside every band, so no BAND field
    // follows.
    if (value < 1000)
        return value;
    // kHz is tried before 10 Hz units and before plain MHz. "14074" gives 14.074. "1407400" fails
    // as 1407.4 and gives 14.074. "1296" fails both divisions and stays 1296 (23cm). "10100" reads
    // as 10.1 MHz, not as the 3cm band.
    for (const double scale : {1000.0, 100000.0}) {
        if (!bandOf(value / scale).isEmpty())
            return value / scale;
    }
    if (!bandOf(value).isEmpty())
        return value;
    return std::nullopt;
}

std::optional<DateTime> dateTime(const QString &datetime)
{
    // The date separators, the T or blank, and the seconds are optional, and text after the match
    // is ignored. "20240309 1405" gives seconds 0, because an empty capture converts to 0.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})[ T]?(\\d{2}):?(\\d{2})(?::?(\\d{2}))?"));
    const QRegularExpressionMatch match = pattern.match(trimmed(datetime));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // QDate and QTime reject impossible values such as month 13 or hour 24.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return DateTime{date.toString(QStringLiteral("yyyyMMdd")).toLatin1(),
                    time.toString(QStringLiteral("HHmmss")).toLatin1()};
}

QByteArray field(const char *name, const QString &value)
{
    const QByteArray bytes = trimmed(value).toUtf8();
    if (bytes.isEmpty())
        return {};
    // The length counts UTF-8 bytes, not characters: "Zé" gives "<NAME:3>Zé ".
    return '<' + QByteArray(name) + ':' + QByteArray::number(bytes.size()) + '>' + bytes + ' ';
}

QByteArray header(const QString &programName, const QString &version)
{
    QByteArray text = programName.toUtf8() + ' ' + version.toUtf8() + " export of waiting contacts\n";
    text += field("ADIF_VER", QStringLiteral("3.1.4")) + '\n';
    text += field("PROGRAMID", programName) + '\n';
    text += field("PROGRAMVERSION", version) + '\n';
    text += field("CREATED_TIMESTAMP",
                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd HHmmss"))) +
            '\n';
    return text + "<EOH>\n";
}

QByteArray record(const ContactRecord &contact)
{
    QByteArray text;
    text += field("CALL", contact.to);
    text += field("STATION_CALLSIGN", contact.from);
    if (const std::optional<DateTime> when = dateTime(contact.datetime)) {
        text += field("QSO_DATE", QString::fromLatin1(when->date));
        text += field("TIME_ON", QString::fromLatin1(when->time));
    }
    if (const std::optional<double> megahertz = frequencyMHz(contact.frequency)) {
        // Six decimals are written, so 14.074 becomes "14.074000".
        text += field("FREQ", QString::number(*megahertz, 'f', 6));
        text += field("BAND", bandOf(*megahertz));
    }
    text += field("MODE", contact.mode);
    text += field("RST_SENT", contact.RSTSent);
    text += field("RST_RCVD", contact.RSTRecv);
    text += field("SRX_STRING", contact.EXCRecv);
    text += field("STX_STRING", contact.EXCSent);
    text += field("OPERATOR", contact.operatorCall);
    text += field("GRIDSQUARE", contact.grid);
    text += field("CONTEST_ID", contact.contest);
    return text + "<EOR>\n";
}

bool writeFile(const QString &path, Database &db, const QList<qint64> &ids, QString *error)
{
    constexpr qsizetype PageSize = 1000;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetBuildInfo(major, minor, release, build);
    file.write(header(QStringLiteral("Corvela Client"), QStringLiteral("%1.%2").arg(major).arg(minor)));
    try {
        if (!ids.isEmpty()) {
            for (const StoredContact &stored : ContactStore::byIds(db, ids))
                file.write(record(stored.contact));
        } else {
            qint64 before = 0;
            // A page shorter than PageSize ends the loop, so with exactly 1000 contacts one more,
            // empty page is read. Each further page is asked for with the last id written as its
            // starting point.
            for (;;) {
                const QList<StoredContact> page = ContactStore::page(db, {}, before, PageSize);
                for (const StoredContact &stored : page)
                    file.write(record(stored.contact));
                if (page.size() < PageSize)
                    break;
                before = page.last().id;
            }
        }
    } catch (const DatabaseError &failure) {
        // cancelWriting discards the temporary output, so the target file keeps its earlier
        // content.
        file.cancelWriting();
        if (error)
            *error = failure.message();
        return false;
    }
    // commit also reports a failure of any earlier write, and only a successful commit replaces
    // the target.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace AdifExport
