/*
 * Checks that a contact holds its required text fields, and builds the line that reports a stored
 * contact.
 */
#include "intake/ContactRecord.h"

#include "app/Functions.h"

bool ContactRecord::hasRequiredFields() const
{
    return !strDatetime.isEmpty() && !strFrom.isEmpty() && !strTo.isEmpty() && !strFrequency.isEmpty() &&
           !strMode.isEmpty() && !strRSTRecv.isEmpty() && !strRSTSent.isEmpty();
}

// With to "W1AW", frequency "14000", mode "CW", RST 599/579 and no exchange received, the line
// reads "… W1AW (14000 - CW) RST 599/579". The own callsign, sent exchange, operator and grid are
// left out.
QString qsoLine(const ContactRecord &record)
{
    return record.strContest + QStringLiteral(" - QSO: [") + record.strDatetime + QStringLiteral("] ") +
           record.strTo + QStringLiteral(" (") + record.strFrequency + QStringLiteral(" - ") +
           record.strMode + QStringLiteral(") RST ") + record.strRSTRecv + QLatin1Char('/') +
           record.strRSTSent +
           iif(!record.strEXCRecv.isEmpty(), QStringLiteral(" EXCHANGE ") + record.strEXCRecv, QString());
}
