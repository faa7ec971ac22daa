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
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}
} // namespace

struct SingleInstanceLock::Impl
{
    int fd = -1;
    bool acquired = false;
    QString error;
};

SingleInstanceLock::SingleInstanceLock(const QString &name)
    : d(std::make_unique<Impl>())
{
    const QString path = runtimeDirectory() + QLatin1Char('/') + name + QStringLiteral(".lock");
    d->fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d->fd < 0) {
        d->error = QStringLiteral("Cannot open the instance lock %1: %2")
                       .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return;
    }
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

FileVersion executableFileVersion()
{
    return {CORVELA_VERSION_MAJOR, CORVELA_VERSION_MINOR, CORVELA_VERSION_PATCH, CORVELA_VERSION_TWEAK};
}

void openWithShell(const QString &target)
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

void keepRunningPastFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

void keepRunningWithoutAReader()
{
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace Platform
