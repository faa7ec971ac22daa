#pragma once
// The mapping of one buffered entry onto contact records: which decoder reads
// it, how a text of several records splits, which tag names fill which field,
// and the lines each record reports.

#include "intake/ContactReport.h"

#include <QString>
#include <QStringList>
#include <optional>

#include <QList>

// One record of an entry.
struct EntryMapping
{
    // The record's own text: mapped alone, it gives this mapping again.
    QString text;
    // No value: the record is dropped.
    std::optional<ContactRecord> record;
    // Activity-log lines, in order, written before the QSO line.
    QStringList messages;
    // A dropped contact, and why; none for a stored one and for a text that
    // is no contact.
    std::optional<ContactDrop> drop;
};

// An XML entry is one record; so is tagged text without "<EOR>". Tagged text
// with "<EOR>" (any letter case) holds one record per "<EOR>", each decoded as
// if it were an entry of its own; a header ending in "<EOH>" is skipped. The
// records come newest first, as the drain stores entries: a logger writes
// them oldest first, so the last record in the text comes first. A record
// that is dropped without a line is left out; an XML lookup (root element
// "lookupinfo", sent while the operator types a call) gives no record at all.
// In developer mode each record's text and a ruler line come first.
QList<EntryMapping> mapEntry(const QString &str, bool devMode);
