#pragma once
// Where data.db lives (beside the executable, or in the user's own data folder
// in a build made with CORVELA_USER_DATA_FOLDER), and who may read it there.

#include <QString>
#include <QStringList>

namespace DataLocation {

// Whether this build keeps data.db in the per-user data folder.
bool usesUserDataFolder();

// The file this build uses; empty, with the reason in `error`, when the
// per-user folder cannot be made.
QString databasePath(QString *error);

// The directory of the running executable followed by "data.db".
QString besideExecutable();

// QStandardPaths::AppLocalDataLocation ($XDG_DATA_HOME/Tarnel on Linux,
// %LOCALAPPDATA%\Tarnel on Windows) followed by "data.db". A missing folder is
// created with mode 0700 (its missing parents with the default mode). Empty,
// with the reason in `error`, when it cannot be made.
QString inUserDataFolder(QString *error);

// data.db holds the login hashes. Takes group and other access away from the
// file and its -wal and -shm companions, and, when `folderToo`, from the
// folder that holds them (never pass the executable's folder). Returns one
// line for each change made or failed; nothing when all was private already.
QStringList keepPrivate(const QString &databasePath, bool folderToo);

} // namespace DataLocation
