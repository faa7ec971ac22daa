#include "intake/ContactReport.h"

#include "platform/Functions.h"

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
