#pragma once
// What the drain checks and says of one decoded contact: whether it holds the
// values a stored contact needs, the " - QSO: [" line, and the line of a drop.

#include "store/ContactRecord.h"

#include <QString>

// Datetime, own and worked callsign, frequency, mode and both reports.
bool hasRequiredFields(const ContactRecord &record);

QString qsoLine(const ContactRecord &record);

// A contact that is not stored, and why.
struct ContactDrop
{
    QString call;   // the worked callsign; empty when it cannot be read
    QString reason; // what is missing or wrong: "RST sent is empty"
};

// "Contact not stored (W1AW): RST sent is empty"; without a callsign
// "Contact not stored: worked callsign is empty".
QString dropLine(const ContactDrop &drop);
// The line without the callsign: what repeats of one reason have in common.
QString dropReasonLine(const QString &reason);

// What `record` lacks of the required values, as "RST received and RST sent
// are empty"; empty when it holds them all. A frequency that a non-empty
// `band` did not give is "band 23cm is unknown"; else an empty frequency is
// named `frequencyName` (the value the format reads it from).
QString missingValues(const ContactRecord &record, const QString &band, const QString &frequencyName);
