/*
 * Keeps one running instance with an exclusive flock on a file in the runtime directory, derives
 * the local socket address for handing over from that file's path, reports the build's own version
 * numbers, opens targets with xdg-open and ignores the file-size signal. The lock lasts as long as
 * the descriptor stays open, so the lock object must live for as long as the process should count
 * as the running instance.
 */
#include "app/platform/Platform.h"

#include "app/BuildVersion.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

namespace {
QString runtimeDirectory()
{
    // Falls back to the temporary directory when XDG_RUNTIME_DIR is unset or empty.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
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
    const QString path = runtimeDirectory() + QLatin1Char('/') + name + QStringLiteral(".lock");
    d->path = path;
    // Mode 0600 leaves the file to its owner; O_CLOEXEC keeps started programs such as xdg-open
    // from inheriting the descriptor and with it the lock.
    d->fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d->fd < 0) {
        d->error = QStringLiteral("Cannot open the instance lock %1: %2")
                       .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    // Non-blocking, so a second process learns at once that the lock is taken; an open that works
    // with a lock that fails leaves error empty, which main reads as another instance running.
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
    // Swaps the suffix: a lock at DIR/NAME.lock hands over at DIR/NAME.sock.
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
    // Reports a failure once and frees the process object later, as it may still be inside its own
    // signal.
    const auto fail = [opener, onFailure](const QString &reason) {
        if (onFailure)
            onFailure(reason);
        opener->deleteLater();
    };
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, fail](QProcess::ProcessError error) {
        // A crash also reaches finished, which reports it; only a failed start never emits
        // finished, so it is reported here.
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("xdg-open could not be started (%1)").arg(opener->errorString()));
    });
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
    // Gives xdg-open no input to read.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {target});
}

// Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
// process.
void keepRunningPastFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace Platform
