// The current user's Run value "Tarnel" in the registry.

#include "app/platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>

#include <windows.h>

namespace {

const wchar_t RunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t ValueName[] = L"Tarnel";

// Turns a registry status into the system's text for it, or its number when no text is found;
// FormatMessageW allocates the buffer and LocalFree releases it.
QString systemMessage(LSTATUS status)
{
    wchar_t *buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    const QString text = buffer ? QString::fromWCharArray(buffer).trimmed() : QString::number(status);
    LocalFree(buffer);
    return text;
}

} // namespace

// Counts as enabled only when the value exists, is a string type and holds more than its
// terminator, so an empty string reads as off; only the size is queried, not the data.
bool GetStartWithWindows()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    const bool present = RegQueryValueExW(key, ValueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present && (type == REG_SZ || type == REG_EXPAND_SZ) && size > sizeof(wchar_t);
}

void SetStartWithWindows(bool Enabled)
{
    const QString ExePath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    HKEY key = nullptr;
    // Creates the Run key when the account has none yet, so enabling works there too.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, RunKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                     &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw AutostartError(QStringLiteral("Cannot open the Run key: ") + systemMessage(status));
    if (Enabled) {
        const std::wstring data = Autostart::commandLine(ExePath).toStdWString();
        // The size counts bytes including the terminating null: a 10-character command line is
        // written as 22 bytes.
        status = RegSetValueExW(key, ValueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(key, ValueName);
        // Disabling when the value is already gone is not a failure.
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        throw AutostartError(QStringLiteral("Cannot change the Run value \"Tarnel\": ") +
                             systemMessage(status));
}
