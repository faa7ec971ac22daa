#pragma once
// Where data.db lives: beside the executable (a portable copy), or, in a build
// made with CORVELA_USER_DATA_FOLDER, in the user's own data folder.

#include <QString>

namespace DataLocation {

// The file this build uses. Throws DatabaseError when the per-user folder
// cannot be made.
QString databasePath();

// The directory of the running executable followed by "data.db".
QString besideExecutable();

// QStandardPaths::AppLocalDataLocation ($XDG_DATA_HOME/Tarnel on Linux,
// %LOCALAPPDATA%\Tarnel on Windows) followed by "data.db". A missing folder is
// created with mode 0700 (its missing parents with the default mode); an
// existing one is used as it is. Throws DatabaseError when it cannot be made.
QString inUserDataFolder();

} // namespace DataLocation
