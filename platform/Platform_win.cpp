#include "platform/Platform.h"

#include "platform/win32/Win32Backend.h"

#include <cerrno>
#include <cstring>
#include <io.h>

namespace Platform {

struct SingleInstanceLock::Impl
{
    Win32::NamedMutex mutex;
    bool acquired = false;
    QString error;
};

SingleInstanceLock::SingleInstanceLock(const QString &name)
    : d(std::make_unique<Impl>())
{
    d->mutex = Win32::createOwnedMutex(name.toStdWString());
    if (!d->mutex.handle) {
        d->error = QStringLiteral("Cannot create the instance mutex: %1")
                       .arg(QString::fromStdWString(Win32::systemMessage(d->mutex.lastError)));
        return;
    }
    d->acquired = d->mutex.lastError == 0;
}

SingleInstanceLock::~SingleInstanceLock()
{
    Win32::closeMutex(d->mutex);
}

bool SingleInstanceLock::acquired() const
{
    return d->acquired;
}

QString SingleInstanceLock::error() const
{
    return d->error;
}

// Named pipes are machine-wide: the user's session number keeps a client of
// another session from answering; the server admits the same user only.
QString SingleInstanceLock::handOverAddress() const
{
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return QStringLiteral("CorvelaClient-%1-handover").arg(session);
}

FileVersion executableFileVersion()
{
    std::array<std::uint16_t, 4> numbers = {};
    if (!Win32::readFileVersion(Win32::executablePath(), numbers))
        return {};
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

void openWithShell(const QString &target, QObject *context,
                   std::function<void(const QString &reason)> onFailure)
{
    Q_UNUSED(context);
    const int result = Win32::shellOpen(target.toStdWString());
    // Values up to 32 are the shell's error codes.
    if (result <= 32 && onFailure)
        onFailure(QStringLiteral("the shell refused to open it (code %1)").arg(result));
}

// Windows has no file-size signal: a full disk is always a failed write.
void keepRunningPastFileSizeLimit() {}

// Nor a broken-pipe signal: a pipe without a reader is a failed write.
void keepRunningWithoutAReader() {}

bool syncToDisk(int descriptor, QString *error)
{
    if (_commit(descriptor) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// NTFS keeps a rename once the file's own data is on the disk.
bool syncFolder(const QString &folder, QString *error)
{
    Q_UNUSED(folder);
    Q_UNUSED(error);
    return true;
}

} // namespace Platform
