// The Qt-free Win32 back-end, run as a plain Win32 program (under Wine in CI):
// the instance mutex across processes, the Run value, the version resource,
// the taskbar rule and the session-end messages. Exit code: failed checks.

#include "base/BuildVersion.h"
#include "platform/win32/Win32Backend.h"

#include <cstdio>
#include <string>

namespace {

// Counts failed checks; wmain returns it as the exit code.
int failures = 0;

// Prints one PASS or FAIL line and flushes it at once, so each result reaches the output in order.
void check(bool ok, const char *what)
{
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what);
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// A mutex name used only by this test, shared between this process and its child.
const wchar_t MutexName[] = L"{E463F221-DF25-4A66-ABAC-79A852C869D5}-test";

// The child: holds the mutex until its standard input closes or it is killed.
int holdMutex()
{
    // The child prints its creation's last error as its first output line for the parent to read.
    // ReadFile then blocks until the parent closes the pipe, since the parent never writes to it.
    Win32::NamedMutex mutex = Win32::createOwnedMutex(MutexName);
    std::printf("%lu\n", mutex.lastError);
    std::fflush(stdout);
    char byte = 0;
    DWORD got = 0;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
    Win32::closeMutex(mutex);
    return 0;
}

struct Child
{
    PROCESS_INFORMATION process = {};
    HANDLE input = nullptr;  // closing it ends the child
    HANDLE output = nullptr; // the child's first line: its mutex creation's last error
};

// Starts this same executable with "hold-mutex", wired to two pipes; wmain dispatches that
// argument to holdMutex.
Child startHolder()
{
    Child child;
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    CreatePipe(&childInput, &child.input, &inherit, 0);
    CreatePipe(&child.output, &childOutput, &inherit, 0);
    // The parent's pipe ends must not be inherited. If the child held a copy of the write end of
    // its own input, closing child.input would never end its read.
    SetHandleInformation(child.input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(child.output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = L"\"" + Win32::executablePath() + L"\" hold-mutex";
    CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                   &child.process);
    // Closes the parent's copies of the child's ends, so reads from child.output hit end-of-file
    // once the child exits instead of blocking.
    CloseHandle(childInput);
    CloseHandle(childOutput);
    return child;
}

// Reads one byte at a time up to a newline or the end of the pipe. For example, "0\n" gives 0. An
// empty line gives DWORD(-1), which never equals 0, so a child that printed nothing fails the
// check.
DWORD childLastError(const Child &child)
{
    std::string line;
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(child.output, &byte, 1, &got, nullptr) && got == 1 && byte != '\n')
        line += byte;
    return line.empty() ? DWORD(-1) : DWORD(std::stoul(line));
}

// Without kill, closing the input makes the child's ReadFile return, so it closes the mutex and
// exits. With kill, it is terminated with code 9 and never closes the mutex itself. Either way,
// the wait is up to 10 s before the handles are closed.
void endChild(Child &child, bool kill)
{
    if (kill)
        TerminateProcess(child.process.hProcess, 9);
    CloseHandle(child.input);
    WaitForSingleObject(child.process.hProcess, 10000);
    CloseHandle(child.output);
    CloseHandle(child.process.hProcess);
    CloseHandle(child.process.hThread);
}

// The mutex counts as free only if creating it succeeds with last error 0, meaning no other handle
// to it existed.
bool heldByThisProcessIsFree()
{
    Win32::NamedMutex mutex = Win32::createOwnedMutex(MutexName);
    const bool free = mutex.handle && mutex.lastError == 0;
    Win32::closeMutex(mutex);
    return free;
}

void testInstanceMutex()
{
    check(heldByThisProcessIsFree(), "mutex: free at first");
    // Runs once with a normal exit and once with a kill, so the mutex must be released in both
    // cases.
    for (const bool kill : {false, true}) {
        Child holder = startHolder();
        check(childLastError(holder) == 0, "mutex: the first process creates it");
        // While the child holds the mutex, this process still gets a handle, but its last error is
        // ERROR_ALREADY_EXISTS.
        Win32::NamedMutex second = Win32::createOwnedMutex(MutexName);
        check(second.handle && second.lastError == ERROR_ALREADY_EXISTS,
              "mutex: a second process is refused");
        Win32::closeMutex(second);
        endChild(holder, kill);
        check(heldByThisProcessIsFree(), kill ? "mutex: freed after a kill" : "mutex: freed after exit");
    }
}

// Writes a raw value of any type and size, bypassing writeRunValue, to produce malformed data for
// runValueIsOn to read.
void setRaw(DWORD type, const void *data, DWORD size)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, Win32::RunKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExW(key, Win32::RunValueName, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
}

std::wstring readRaw()
{
    wchar_t text[512] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName, RRF_RT_REG_SZ, &type, text,
                     &size) != ERROR_SUCCESS)
        return L"<none>";
    return text;
}

bool runIsOn()
{
    return Win32::runValueIsOn(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName);
}

void testRunValue()
{
    const std::wstring command = L"\"C:\\Program Files\\Corvela\\Tarnel.exe\" /WINDOWSRUN";
    // Removes the value first, so the test starts from an absent value whatever an earlier run
    // left.
    Win32::removeRunValue(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName);
    check(!runIsOn(), "run: absent reads off");
    const Win32::RegistryChange written =
        Win32::writeRunValue(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName, command);
    check(written.keyOpened && written.status == ERROR_SUCCESS, "run: written");
    check(readRaw() == command, "run: the data is the quoted path and /WINDOWSRUN");
    check(runIsOn(), "run: written reads on");

    // The text decides, not the stored size.
    const wchar_t oneCharacter[] = L"x";
    // Two bytes: one character with no terminator stored. It must still read as on.
    setRaw(REG_SZ, oneCharacter, sizeof(wchar_t));
    check(runIsOn(), "run: one character without terminator reads on");
    const wchar_t twoTerminators[] = {L'\0', L'\0'};
    setRaw(REG_SZ, twoTerminators, sizeof(twoTerminators));
    check(!runIsOn(), "run: empty text with two terminators reads off");
    // Zero bytes of data under a REG_SZ type must read as off.
    setRaw(REG_SZ, twoTerminators, 0);
    check(!runIsOn(), "run: no data reads off");
    const DWORD number = 1;
    setRaw(REG_DWORD, &number, sizeof(number));
    check(!runIsOn(), "run: a number is no text and reads off");

    const Win32::RegistryChange removed =
        Win32::removeRunValue(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName);
    check(removed.keyOpened && removed.status == ERROR_SUCCESS && !runIsOn(), "run: removed");
    const Win32::RegistryChange again =
        Win32::removeRunValue(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName);
    // Removing a value that is already gone still reports the key opened and ERROR_SUCCESS.
    check(again.keyOpened && again.status == ERROR_SUCCESS, "run: removing an absent value is no failure");

    // A key handle that was never opened, as the check messages state; both writing and reading
    // must report it without side effects.
    const HKEY unusable = reinterpret_cast<HKEY>(ULONG_PTR(0x7654321));
    check(!Win32::writeRunValue(unusable, Win32::RunKeyPath, Win32::RunValueName, command).keyOpened,
          "run: a key that cannot be opened is reported as such");
    check(!Win32::runValueIsOn(unusable, Win32::RunKeyPath, Win32::RunValueName),
          "run: a key that cannot be opened reads off");
}

void testVersionResource()
{
    std::array<std::uint16_t, 4> version = {};
    // Backslashes are turned into forward slashes, so readFileVersion is shown to accept such
    // paths.
    std::wstring forwardSlashes = Win32::executablePath();
    for (wchar_t &character : forwardSlashes)
        if (character == L'\\')
            character = L'/';
    check(Win32::readFileVersion(forwardSlashes, version),
          "version: resource read (path with forward slashes)");
    std::printf("version %u.%u.%u.%u\n", version[0], version[1], version[2], version[3]);
    // The resource's four numbers must equal the build's version constants.
    check(version[0] == CORVELA_VERSION_MAJOR && version[1] == CORVELA_VERSION_MINOR &&
              version[2] == CORVELA_VERSION_PATCH && version[3] == CORVELA_VERSION_TWEAK,
          "version: the build's version");
    check(!Win32::readFileVersion(L"C:\\no\\such\\file.exe", version), "version: a missing file has none");
}

HWND createMainWindow(DWORD extendedStyle)
{
    // Its title starts with the prefix window_probe searches for.
    return CreateWindowExW(extendedStyle, L"STATIC", L"Corvela Client v3.2", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           10, 10, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The shell's rule as the black-box test's window probe applies it.
void testTaskbarRule()
{
    // A hidden tool popup that serves as the owner for the owned cases.
    const HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    check(owner && !Win32::hasTaskbarButton(owner), "taskbar: a hidden window has no button");
    struct Case
    {
        const char *what;
        DWORD extendedStyle;
        bool owned;
        bool button;
    };
    const Case cases[] = {
        {"taskbar: a plain main window has a button", 0, false, true},
        {"taskbar: an owned main window has none", 0, true, false},
        {"taskbar: an owned app window has one", WS_EX_APPWINDOW, true, true},
        {"taskbar: a tool window has none", WS_EX_TOOLWINDOW, false, false},
    };
    for (const Case &c : cases) {
        const HWND window = createMainWindow(c.extendedStyle);
        // Setting GWLP_HWNDPARENT on a top-level window changes its owner, not its parent.
        if (c.owned)
            SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        // Every case is made topmost, so the outcomes also show that the on-top flag does not
        // change the rule.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        check(window && Win32::hasTaskbarButton(window) == c.button, c.what);
        DestroyWindow(window);
    }
    DestroyWindow(owner);
}

void testSessionEnd()
{
    // Only WM_ENDSESSION with a TRUE argument ends the session. The query message, or an end that
    // was cancelled, does not.
    check(Win32::isSessionEnding(WM_ENDSESSION, TRUE), "session: WM_ENDSESSION(TRUE) ends");
    check(!Win32::isSessionEnding(WM_ENDSESSION, FALSE), "session: a cancelled end goes on");
    check(!Win32::isSessionEnding(WM_QUERYENDSESSION, TRUE), "session: the query alone goes on");
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    // The child role, started by startHolder; any other command line runs every test group in
    // turn.
    if (argc > 1 && std::wstring(argv[1]) == L"hold-mutex")
        return holdMutex();
    testInstanceMutex();
    testRunValue();
    testVersionResource();
    testTaskbarRule();
    testSessionEnd();
    std::printf("%d failed\n", failures);
    // Exit code 0 only when no check failed.
    return failures;
}
