#include "store/DataLocation.h"

#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataLocation {

namespace {

const QString FileName = QStringLiteral("data.db");

} // namespace

QString databasePath()
{
#ifdef CORVELA_USER_DATA_FOLDER
    return inUserDataFolder();
#else
    return besideExecutable();
#endif
}

QString besideExecutable()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + FileName;
}

QString inUserDataFolder()
{
    // The local, not the roaming, folder on Windows (a database must not roam);
    // on Linux both are $XDG_DATA_HOME/<application name>.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        throw DatabaseError(QStringLiteral("No per-user data folder is known (is HOME set?)"));
    const QFileInfo info(folder);
    if (!info.isDir()) {
        const QString parent = info.absolutePath();
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (!QDir().mkpath(parent) || !QDir().mkdir(folder, ownerOnly))
            throw DatabaseError(QStringLiteral("Cannot create the data folder ") +
                                QDir::toNativeSeparators(folder));
    }
    return folder + QLatin1Char('/') + FileName;
}

} // namespace DataLocation
