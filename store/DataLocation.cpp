/*
 * Chooses where data.db lives and tightens who may read it on Unix. databasePath picks, by a
 * compile-time switch, either the executable's folder or the per-user folder. inUserDataFolder
 * creates the per-user folder owner-only when it is missing. keepPrivate removes group and other
 * access from the database, its -wal and -shm files and, on request, the folder, and reports each
 * change as a line of text.
 */
#include "store/DataLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#endif

namespace DataLocation {

namespace {

const QString FileName = QStringLiteral("data.db");
#ifdef Q_OS_UNIX
// Takes the group and other bits off `path`; false when they were off already
// (or there is no such file).
bool takeOthersAccess(const QString &path, QString *failure)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // A stat failure, such as a missing file, and a file that is already private both return
    // false, so keepPrivate reports neither. The mask 077 selects the group and other bits.
    if (::stat(name.constData(), &info) != 0 || (info.st_mode & 077) == 0)
        return false;
    // 07700 keeps the special bits and the owner bits; for example, mode 0644 becomes 0600. When
    // chmod fails, true is still returned with `failure` set, so the failed change is reported.
    if (::chmod(name.constData(), info.st_mode & 07700) != 0)
        *failure = QString::fromLocal8Bit(std::strerror(errno));
    return true;
}
#endif

} // namespace

bool usesUserDataFolder()
{
#ifdef CORVELA_USER_DATA_FOLDER
    return true;
#else
    return false;
#endif
}

QString databasePath(QString *error)
{
    // `error` may be null, since inUserDataFolder checks it before writing.
    return usesUserDataFolder() ? inUserDataFolder(error) : besideExecutable();
}

QString besideExecutable()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + FileName;
}

QString inUserDataFolder(QString *error)
{
    // The local, not the roaming, folder on Windows (a database must not roam);
    // on Linux both are $XDG_DATA_HOME/<application name>.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("No per-user data folder is known (is HOME set?)");
        return {};
    }
    const QFileInfo info(folder);
    // A path that exists but is not a directory also arrives here; mkdir then fails and the error
    // is returned.
    if (!info.isDir()) {
        const QString parent = info.absolutePath();
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // The parents are made first with the default mode; only the last folder gets the
        // owner-only permissions.
        if (!QDir().mkpath(parent) || !QDir().mkdir(folder, ownerOnly)) {
            if (error)
                *error = QStringLiteral("Cannot create the data folder ") + QDir::toNativeSeparators(folder);
            return {};
        }
    }
    return folder + QLatin1Char('/') + FileName;
}

QStringList keepPrivate(const QString &databasePath, bool folderToo)
{
    QStringList lines;
#ifdef Q_OS_UNIX
    QString failure;
    if (folderToo) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(databasePath).absolutePath());
        if (takeOthersAccess(folder, &failure))
            lines
                << (failure.isEmpty()
                        ? QStringLiteral("The data folder %1 was open to other users; it is now "
                                         "private to this user")
                              .arg(folder)
                        : QStringLiteral("Cannot make the data folder %1 private: %2").arg(folder, failure));
    }
    // The empty QString() suffix stands for the database file itself.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString file = databasePath + suffix;
        // `failure` is cleared for each file, so one file's error is not reported again for the
        // next.
        failure.clear();
        if (!takeOthersAccess(file, &failure))
            continue;
        const QString name = QFileInfo(file).fileName();
        lines << (failure.isEmpty()
                      ? QStringLiteral("%1 was readable by other users; it is now readable by its owner "
                                       "only")
                            .arg(name)
                      : QStringLiteral("Cannot make %1 readable by its owner only: %2").arg(name, failure));
    }
#else
    // On Windows the files take the access rules of the folder that holds them.
    Q_UNUSED(databasePath);
    Q_UNUSED(folderToo);
#endif
    return lines;
}

} // namespace DataLocation
