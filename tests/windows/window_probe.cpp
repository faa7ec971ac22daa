// Looks at the running client's windows from outside, for the Windows
// black-box test. Exit code 0 when the check holds.
//   window_probe taskbar [topmost]  the main window is shown, owned by a hidden
//                                   window, has no taskbar button (and is on top)
//   window_probe close TITLE        closes the first shown window titled exactly TITLE

#include "platform/win32/Win32Backend.h"

#include <cstdio>
#include <string>

namespace {

struct Search
{
    std::wstring title;
    bool wholeTitle = false; // else a prefix
    HWND found = nullptr;
};

BOOL CALLBACK matchTitle(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 255);
    const std::wstring text(title);
    const bool matches = search->wholeTitle ? text == search->title : text.rfind(search->title, 0) == 0;
    if (IsWindowVisible(window) && matches) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND waitForWindow(const std::wstring &title, bool wholeTitle)
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        Search search{title, wholeTitle};
        EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(100);
    }
    return nullptr;
}

int checkTaskbar(bool topmost)
{
    const HWND window = waitForWindow(L"Corvela Client v", false);
    if (!window) {
        std::printf("no shown main window\n");
        return 1;
    }
    const HWND owner = GetWindow(window, GW_OWNER);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    std::printf(
        "owner %p (shown %d), taskbar button %d, caption %d, maximise box %d, tool window %d, on top %d\n",
        static_cast<void *>(owner), owner ? int(IsWindowVisible(owner)) : 0,
        int(Win32::hasTaskbarButton(window)), int((style & WS_CAPTION) == WS_CAPTION),
        int((style & WS_MAXIMIZEBOX) != 0), int((extended & WS_EX_TOOLWINDOW) != 0),
        int((extended & WS_EX_TOPMOST) != 0));
    const bool ok = owner && !IsWindowVisible(owner) && !Win32::hasTaskbarButton(window) &&
                    !(extended & WS_EX_TOOLWINDOW) && topmost == ((extended & WS_EX_TOPMOST) != 0);
    return ok ? 0 : 1;
}

int closeWindow(const std::wstring &title)
{
    const HWND window = waitForWindow(title, true);
    if (!window)
        return 1;
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"taskbar")
        return checkTaskbar(argc > 2 && std::wstring(argv[2]) == L"topmost");
    if (mode == L"close" && argc > 2)
        return closeWindow(argv[2]);
    std::printf("usage: window_probe taskbar [topmost] | close TITLE\n");
    return 2;
}
