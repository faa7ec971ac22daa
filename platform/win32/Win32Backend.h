#pragma once
// The Win32 calls behind the platform interfaces, free of Qt (wide strings in
// and out), so that a plain Win32 test program can run them under Wine.

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

namespace Win32 {

// Single instance: a named mutex created with initial ownership requested.
struct NamedMutex
{
    HANDLE handle = nullptr;
    DWORD lastError = 0; // ERROR_ALREADY_EXISTS when another process has the name open
};
NamedMutex createOwnedMutex(const std::wstring &name);
void closeMutex(NamedMutex &mutex);

// The full path of the running executable.
std::wstring executablePath();
// The four numbers of the fixed file version (major, minor, release, build);
// false when the file has no version resource. Forward slashes are accepted.
bool readFileVersion(const std::wstring &path, std::array<std::uint16_t, 4> &version);

// The current user's start-with-Windows entry.
extern const wchar_t RunKeyPath[];
extern const wchar_t RunValueName[];
// True when the value exists as a string whose text (up to the first
// terminator) is not empty; false also when the key cannot be opened.
bool runValueIsOn(HKEY root, const wchar_t *keyPath, const wchar_t *valueName);
struct RegistryChange
{
    bool keyOpened = false;
    LSTATUS status = ERROR_SUCCESS; // of the write or delete, once the key is open
};
// Writes `command` as the REG_SZ value, replacing earlier data.
RegistryChange writeRunValue(HKEY root, const wchar_t *keyPath, const wchar_t *valueName,
                             const std::wstring &command);
// Deletes the value; a value that is not there is no failure.
RegistryChange removeRunValue(HKEY root, const wchar_t *keyPath, const wchar_t *valueName);

// The system's text for an error code.
std::wstring systemMessage(DWORD code);

// The shell's rule for a taskbar button: a visible top-level window that is
// an app window, or that is unowned and not a tool window. (The main window
// is kept off the taskbar by a hidden owner: app/ui/Taskbar_win.cpp.)
bool hasTaskbarButton(HWND window);

// Session end: Windows asks with WM_QUERYENDSESSION and, once every program
// agreed, ends the session with WM_ENDSESSION (wParam TRUE); a program may be
// ended at any time after it returns from that message.
bool isSessionEnding(UINT message, WPARAM wParam);

// The shell verb "OPEN" on a URL or document. Returns the shell's code: 32 or
// less is an error code, anything above it means the target was opened.
int shellOpen(const std::wstring &target);

} // namespace Win32
