#pragma once
// The spool file beside data.db: inbound entries that could not be stored when
// the client closed, written all or nothing, for the next start to store first.

#include <QString>
#include <QStringList>

namespace ExitSpool {

// data.db.spool beside the database file.
QString pathFor(const QString &databasePath);

// Writes the entries (texts without line breaks) in place of any earlier
// spool, atomically, through to the disk, and reads them back. False with the
// reason in `error`; an earlier spool is then left as it was, unless the new
// file was in place and read back wrong.
bool write(const QString &path, const QStringList &entries, QString *error);

struct Contents
{
    QStringList entries;
    QString damage; // why the file cannot be read; empty when it can
};

// The spooled entries; a missing file holds none.
Contents read(const QString &path);

// Moves a damaged spool file aside (its name gains ".damaged-" and the time)
// and returns the new file name, or an empty text with the reason in `error`.
QString keepAside(const QString &path, QString *error);

} // namespace ExitSpool
