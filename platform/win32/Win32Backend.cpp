/*
 * Wraps the Win32 calls the platform layer needs: a named mutex, the executable's path and file
 * version, the current user's Run value, system error texts, a taskbar test, session-end detection
 * and shell opening. Registry keys and message buffers are released before each function returns;
 * only the mutex handle stays with the caller until closeMutex.
 */
#include "platform/win32/Win32Backend.h"

#include <algorithm>
#include <vector>

namespace Win32 {

const wchar_t RunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t RunValueName[] = L"Tarnel";

NamedMutex createOwnedMutex(const std::wstring &name)
{
    NamedMutex mutex;
    // When the name already exists the handle still opens and GetLastError reports
    // ERROR_ALREADY_EXISTS, which callers read from lastError.
    mutex.handle = CreateMutexW(nullptr, TRUE, name.c_str());
    mutex.lastError = GetLastError();
    return mutex;
}

void closeMutex(NamedMutex &mutex)
{
    if (mutex.handle)
        CloseHandle(mutex.handle);
    mutex.handle = nullptr;
}

std::wstring executablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A truncated path returns the full buffer size, so the buffer doubles until it fits, e.g.
        // 260 then 520 characters.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool readFileVersion(const std::wstring &path, std::array<std::uint16_t, 4> &version)
{
    std::wstring nativePath = path;
    std::replace(nativePath.begin(), nativePath.end(), L'/', L'\\');
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(nativePath.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<char> buffer(size);
    VS_FIXEDFILEINFO *info = nullptr;
    UINT infoLength = 0;
    if (!GetFileVersionInfoW(nativePath.c_str(), 0, size, buffer.data()) ||
        !VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<LPVOID *>(&info), &infoLength) || !info ||
        infoLength < sizeof(VS_FIXEDFILEINFO))
        return false;
    // Each 32-bit half holds two numbers: dwFileVersionMS 0x00020005 gives major 2 and minor 5.
    version = {std::uint16_t(info->dwFileVersionMS >> 16), std::uint16_t(info->dwFileVersionMS & 0xFFFF),
               std::uint16_t(info->dwFileVersionLS >> 16), std::uint16_t(info->dwFileVersionLS & 0xFFFF)};
    return true;
}

bool runValueIsOn(HKEY root, const wchar_t *keyPath, const wchar_t *valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    bool on = false;
    // This first query learns only the type and the size in bytes; a type other than REG_SZ or
    // REG_EXPAND_SZ counts as off.
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The stored data need not end with a terminator: one extra character is kept for it.
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
        // E.g. 10 stored bytes give 5 characters plus 1, so readSize offers 12 bytes.
        DWORD readSize = DWORD(text.size() * sizeof(wchar_t));
        // A value shorter than one character, or starting with a terminator, counts as off.
        if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(text.data()),
                             &readSize) == ERROR_SUCCESS)
            on = readSize >= sizeof(wchar_t) && text.front() != L'\0';
    }
    RegCloseKey(key);
    return on;
}

namespace {
RegistryChange changeRunValue(HKEY root, const wchar_t *keyPath, const wchar_t *valueName,
                              const std::wstring *command)
{
    RegistryChange change;
    HKEY key = nullptr;
    // Opens the key or creates it when missing; keyOpened stays false only when that fails.
    if (RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return change;
    change.keyOpened = true;
    if (command) {
        change.status =
            RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(command->c_str()),
                           DWORD((command->size() + 1) * sizeof(wchar_t)));
    } else {
        change.status = RegDeleteValueW(key, valueName);
        // Removing a value that is already gone counts as success.
        if (change.status == ERROR_FILE_NOT_FOUND)
            change.status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return change;
}
} // namespace

RegistryChange writeRunValue(HKEY root, const wchar_t *keyPath, const wchar_t *valueName,
                             const std::wstring &command)
{
    return changeRunValue(root, keyPath, valueName, &command);
}

RegistryChange removeRunValue(HKEY root, const wchar_t *keyPath, const wchar_t *valueName)
{
    return changeRunValue(root, keyPath, valueName, nullptr);
}

std::wstring systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = buffer ? std::wstring(buffer) : L"error " + std::to_wstring(code);
    LocalFree(buffer);
    // Trailing line breaks and spaces of the system text are trimmed.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return text;
}

bool hasTaskbarButton(HWND window)
{
    if (!IsWindowVisible(window) || GetAncestor(window, GA_PARENT) != GetDesktopWindow())
        return false;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // WS_EX_APPWINDOW forces a button; otherwise an unowned window that is not a tool window has
    // one.
    if (style & WS_EX_APPWINDOW)
        return true;
    return !GetWindow(window, GW_OWNER) && !(style & WS_EX_TOOLWINDOW);
}

bool isSessionEnding(UINT message, WPARAM wParam)
{
    return message == WM_ENDSESSION && wParam != FALSE;
}

int shellOpen(const std::wstring &target)
{
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"OPEN", target.c_str(), L"", L"", SW_SHOWNORMAL));
    // Success values above 32 are folded to 33, so any handle value fits an int while the caller's
    // test against 32 still holds.
    return result > 32 ? 33 : int(result);
}

} // namespace Win32
