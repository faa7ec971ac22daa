#pragma once
// What the drain checks and says of one decoded contact: whether it holds the
// values a stored contact needs, and the " - QSO: [" line that reports it.

#include "store/ContactRecord.h"

// Datetime, own and worked callsign, frequency, mode and both reports.
bool hasRequiredFields(const ContactRecord &record);

QString qsoLine(const ContactRecord &record);
