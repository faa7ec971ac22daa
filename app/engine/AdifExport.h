#pragma once
// The ADIF 3 text of stored contacts, as other logging programs read it, and
// the conversion of the stored date, time and frequency texts to ADIF's forms.

#include "store/ContactRecord.h"
#include "store/Database.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace AdifExport {

// The frequency in MHz of a stored text: MHz as ADIF gives it, kHz as the
// band table and the XML loggers give it, or 10 Hz units; the unit is the one
// that puts the value in an amateur band. Nothing when no unit does and the
// value is not below 1000 (a plain MHz value outside the bands).
std::optional<double> frequencyMHz(const QString &frequency);
// The ADIF band name ("20m", "70cm") of a frequency in MHz; empty outside the bands.
QString bandOf(double megahertz);
// "2024-03-09 14:05:00" (or without separators) gives "20240309" and "140500";
// nothing for a text that is no valid date and time.
struct DateTime
{
    QByteArray date;
    QByteArray time;
};
std::optional<DateTime> dateTime(const QString &datetime);

// "<NAME:length>value" with the length in UTF-8 bytes; nothing for a value
// that is empty without blanks around it (the blanks are not exported).
QByteArray field(const char *name, const QString &value);

// The header: a line that names the program and version, ADIF_VER 3.1.4,
// PROGRAMID, PROGRAMVERSION, CREATED_TIMESTAMP and <EOH>.
QByteArray header(const QString &programName, const QString &version);
// One record, ending with <EOR> and a line break.
QByteArray record(const ContactRecord &contact);

// Writes the file: the header, then the stored contacts of `ids` newest first,
// or every stored contact when `ids` is empty, read from the store page by
// page. False with the reason in `error` when the file cannot be written or
// the store cannot be read; a partly written file is removed.
bool writeFile(const QString &path, Database &db, const QList<qint64> &ids, QString *error);

} // namespace AdifExport
