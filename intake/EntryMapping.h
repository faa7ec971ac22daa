#pragma once
// The mapping of one buffered entry onto a contact record: which decoder
// reads it, which tag names fill which field, and the lines it reports.

#include "intake/ContactReport.h"

#include <QString>
#include <QStringList>
#include <optional>

struct EntryMapping
{
    // No value: the entry is dropped.
    std::optional<ContactRecord> record;
    // Activity-log lines, in order, written before the QSO line.
    QStringList messages;
};

// In developer mode the entry itself and a ruler line come first.
EntryMapping mapEntry(const QString &str, bool devMode);
