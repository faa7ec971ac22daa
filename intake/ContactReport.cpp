/*
 * Checks a decoded contact and words what the drain reports about it. The checks are the
 * required-field test and missingValues, which names the empty values. The wording is the QSO line
 * of a stored contact and the two forms of a drop line.
 */
#include "intake/ContactReport.h"

#include "base/TextRules.h"
#include "platform/Functions.h"

#include <QStringList>

bool hasRequiredFields(const ContactRecord &record)
{
    return !record.datetime.isEmpty() && !record.from.isEmpty() && !record.to.isEmpty() &&
           !record.frequency.isEmpty() && !record.mode.isEmpty() && !record.RSTRecv.isEmpty() &&
           !record.RSTSent.isEmpty();
}

QString qsoLine(const ContactRecord &record)
{
    return record.contest + QStringLiteral(" - QSO: [") + record.datetime + QStringLiteral("] ") + record.to +
           QStringLiteral(" (") + record.frequency + QStringLiteral(" - ") + record.mode +
           QStringLiteral(") RST ") + record.RSTRecv + QLatin1Char('/') + record.RSTSent +
           iif(!record.EXCRecv.isEmpty(), QStringLiteral(" EXCHANGE ") + record.EXCRecv, QString());
}

QString dropLine(const ContactDrop &drop)
{
    // A drop with no callsign gets the shorter line, the same one that dropReasonLine builds.
    if (drop.call.isEmpty())
        return dropReasonLine(drop.reason);
    return QStringLiteral("Contact not stored (%1): %2").arg(drop.call, drop.reason);
}

QString dropReasonLine(const QString &reason)
{
    return QStringLiteral("Contact not stored: ") + reason;
}

namespace {

// "a", "a and b", "a, b and c".
QString spokenList(const QStringList &names)
{
    // Zero names give the empty text, and one name gives itself.
    if (names.size() < 2)
        return names.value(0);
    // For example, ["mode", "RST sent", "RST received"] gives "mode, RST sent and RST received".
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

QString missingValues(const ContactRecord &record, const QString &band, const QString &frequencyName)
{
    const QStringView bandName = TextRules::trimmed(band);
    QStringList empty;
    QString unknownBand;
    const std::pair<const QString *, QString> values[] = {
        {&record.datetime, QStringLiteral("date/time")}, {&record.from, QStringLiteral("own callsign")},
        {&record.to, QStringLiteral("worked callsign")}, {&record.frequency, frequencyName},
        {&record.mode, QStringLiteral("mode")},          {&record.RSTRecv, QStringLiteral("RST received")},
        {&record.RSTSent, QStringLiteral("RST sent")}};
    // The table order fixes the order of the names in the message.
    for (const auto &[value, name] : values) {
        if (!value->isEmpty())
            continue;
        // An empty frequency with a band given means the band table had no row for it. For "23cm"
        // the result is "band 23cm is unknown", which is not counted among the empty values.
        if (value == &record.frequency && !bandName.isEmpty())
            unknownBand = QStringLiteral("band %1 is unknown").arg(bandName);
        else
            empty << name;
    }
    QStringList clauses;
    if (!empty.isEmpty())
        clauses << spokenList(empty) +
                       (empty.size() == 1 ? QStringLiteral(" is empty") : QStringLiteral(" are empty"));
    if (!unknownBand.isEmpty())
        clauses << unknownBand;
    return clauses.join(QStringLiteral("; "));
}
