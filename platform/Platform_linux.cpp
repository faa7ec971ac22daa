/*
 * Implements the platform layer on Linux with POSIX calls. The single-instance lock is an flock on
 * a file in a private folder of this user, chosen by runtimeDirectory, and the hand-over socket
 * address is derived from that lock path so both sit side by side. The version comes from
 * build-time constants, URLs open through an xdg-open child process whose failures are reported
 * back, and the sync helpers wrap fsync.
 */
#include "platform/Platform.h"

#include "base/BuildVersion.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A folder that this user owns and nobody else can enter, made when missing.
// `reason` says why `folder` is none.
bool privateFolder(const QString &folder, QString *reason)
{
    // Mode 0700 makes a new folder private; an existing one is accepted here and checked next.
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QStringLiteral("cannot create %1: %2").arg(folder, systemError());
        return false;
    }
    struct stat info = {};
    // lstat does not follow links, so a symlink planted under the name is refused; any group or
    // other bit fails, e.g. 0755 & 077 is 055.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        *reason = QStringLiteral("%1 is not a private folder of this user").arg(folder);
        return false;
    }
    return true;
}

// XDG_RUNTIME_DIR belongs to the user. Without it the temp dir, which every
// user shares, holds a folder of this user's own that nobody else can enter.
// Another user can make that name first: then a folder in the user's own
// cache folder serves, which nobody else can take.
QString runtimeDirectory(QString &error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    QString inTemp;
    // Named by the numeric user id, e.g. /tmp/corvela-1000 for uid 1000.
    const QString temp = QDir::tempPath() + QStringLiteral("/corvela-%1").arg(::getuid());
    if (privateFolder(temp, &inTemp))
        return temp;

    QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cacheHome.isEmpty())
        cacheHome = QDir::homePath() + QStringLiteral("/.cache");
    const QString cache = cacheHome + QStringLiteral("/corvela");
    QString inCache;
    // mkpath makes the cache folder and its parents; only the last level must be private.
    if (QDir().mkpath(cacheHome) && privateFolder(cache, &inCache))
        return cache;
    if (inCache.isEmpty())
        inCache = QStringLiteral("cannot create %1").arg(cacheHome);
    error = QStringLiteral("No private folder for the instance lock: %1; %2").arg(inTemp, inCache);
    return {};
}
} // namespace

struct SingleInstanceLock::Impl
{
    int fd = -1;
    bool acquired = false;
    QString error;
    QString path;
};

SingleInstanceLock::SingleInstanceLock(const QString &name)
    : d(std::make_unique<Impl>())
{
    // An empty folder means no private place was found: error is already set and acquired stays
    // false.
    const QString folder = runtimeDirectory(d->error);
    if (folder.isEmpty())
        return;
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    d->path = path;
    // O_CLOEXEC keeps children such as xdg-open from inheriting the descriptor, which would keep
    // the lock held after this process ends.
    d->fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d->fd < 0) {
        d->error = QStringLiteral("Cannot open the instance lock %1: %2").arg(path, systemError());
        return;
    }
    // A non-blocking exclusive flock fails at once when another process holds it; error then stays
    // empty, which tells that case apart from a lock that could not be made.
    d->acquired = ::flock(d->fd, LOCK_EX | LOCK_NB) == 0;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (d->fd >= 0)
        ::close(d->fd);
}

bool SingleInstanceLock::acquired() const
{
    return d->acquired;
}

QString SingleInstanceLock::error() const
{
    return d->error;
}

QString SingleInstanceLock::handOverAddress() const
{
    QString address = d->path;
    // Swaps the suffix: <folder>/name.lock becomes <folder>/name.sock.
    address.chop(int(qstrlen(".lock")));
    return address + QStringLiteral(".sock");
}

FileVersion executableFileVersion()
{
    return {CORVELA_VERSION_MAJOR, CORVELA_VERSION_MINOR, CORVELA_VERSION_PATCH, CORVELA_VERSION_TWEAK};
}

void openWithShell(const QString &target, QObject *context,
                   std::function<void(const QString &reason)> onFailure)
{
    // xdg-open ends once the browser has the address (or with a code saying
    // it found none); the process object goes with it or with `context`.
    auto *opener = new QProcess(context);
    // Reports once, then frees the process object; onFailure is copied into the lambda so it
    // outlives this call.
    const auto fail = [opener, onFailure](const QString &reason) {
        if (onFailure)
            onFailure(reason);
        opener->deleteLater();
    };
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, fail](QProcess::ProcessError error) {
        // Only a failed start is handled here; a crash also emits finished, which reports it.
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("xdg-open could not be started (%1)").arg(opener->errorString()));
    });
    // The handlers are bound to opener, a child of context, so once context is destroyed none of
    // them runs.
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, fail](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             fail(QStringLiteral("xdg-open crashed"));
                         else if (exitCode != 0)
                             fail(QStringLiteral("xdg-open ended with code %1").arg(exitCode));
                         else
                             opener->deleteLater();
                     });
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {target});
}

void keepRunningPastFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

void keepRunningWithoutAReader()
{
    ::signal(SIGPIPE, SIG_IGN);
}

bool syncToDisk(int descriptor, QString *error)
{
    if (::fsync(descriptor) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool syncFolder(const QString &folder, QString *error)
{
    // Syncing the folder's own descriptor makes its entries durable, so a new or renamed file's
    // name survives a power cut.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const bool synced = syncToDisk(descriptor, error);
    ::close(descriptor);
    return synced;
}

} // namespace Platform
