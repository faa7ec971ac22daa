/*
 * A named mutex, created owned, marks the running instance, and its handle stays open for the lock
 * object's life so that a later start finds it taken. The handover address is a pipe name per
 * session, the version comes from the executable's version resource, and targets are opened
 * through ShellExecuteW.
 */
#include "app/platform/Platform.h"

#include <QCoreApplication>
#include <QVector>

#include <windows.h>

namespace Platform {

struct SingleInstanceLock::Impl
{
    HANDLE mutex = nullptr;
    bool acquired = false;
    QString error;
};

SingleInstanceLock::SingleInstanceLock(const QString &name)
    : d(std::make_unique<Impl>())
{
    d->mutex = CreateMutexW(nullptr, TRUE, reinterpret_cast<LPCWSTR>(name.utf16()));
    // Read at once, before another call can change it: after a successful CreateMutexW a nonzero
    // value such as ERROR_ALREADY_EXISTS means another process made the mutex first, and acquired
    // stays false.
    const DWORD lastError = GetLastError();
    if (!d->mutex) {
        d->error = QStringLiteral("CreateMutex failed with error %1").arg(lastError);
        return;
    }
    d->acquired = lastError == 0;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (d->mutex)
        CloseHandle(d->mutex);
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
    FileVersion version;
    const std::wstring path = QCoreApplication::applicationFilePath().toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    // Without a version resource the default-constructed version is returned.
    if (size == 0)
        return version;
    QVector<char> buffer(int(size));
    VS_FIXEDFILEINFO *info = nullptr;
    UINT infoLength = 0;
    if (GetFileVersionInfoW(path.c_str(), 0, size, buffer.data()) &&
        VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<LPVOID *>(&info), &infoLength) && info) {
        // Each 32-bit half holds two 16-bit parts, high word first: dwFileVersionMS 0x00020005
        // gives major 2 and minor 5.
        version.major = quint16(info->dwFileVersionMS >> 16);
        version.minor = quint16(info->dwFileVersionMS & 0xFFFF);
        version.release = quint16(info->dwFileVersionLS >> 16);
        version.build = quint16(info->dwFileVersionLS & 0xFFFF);
    }
    return version;
}

void openWithShell(const QString &target, QObject *context,
                   std::function<void(const QString &reason)> onFailure)
{
    // ShellExecuteW has finished when it returns, so no object has to outlive the call.
    Q_UNUSED(context);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"OPEN", reinterpret_cast<LPCWSTR>(target.utf16()), L"", L"", SW_SHOWNORMAL));
    // Values up to 32 are the shell's error codes.
    if (result <= 32 && onFailure)
        onFailure(QStringLiteral("the shell refused to open it (code %1)").arg(result));
}

// Windows has no file-size signal: a full disk is always a failed write.
void keepRunningPastFileSizeLimit() {}

} // namespace Platform
