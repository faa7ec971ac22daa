#include "app/platform/Taskbar.h"

#include "app/platform/win32/Win32Backend.h"

#include <QEvent>
#include <QWidget>

namespace Platform {

namespace {
// Changing a window flag (always on top) destroys the native window and makes
// a new one without the owner: the owner is set again on every new window.
class OwnerKeeper : public QObject
{
public:
    OwnerKeeper(QWidget *window, HWND owner)
        : QObject(window)
        , m_owner(owner)
    {
        window->installEventFilter(this);
        apply(window);
    }

    ~OwnerKeeper() override { DestroyWindow(m_owner); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            apply(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void apply(QWidget *window)
    {
        if (const WId id = window->internalWinId())
            Win32::setOwner(reinterpret_cast<HWND>(id), m_owner);
    }

    HWND m_owner;
};
} // namespace

void keepOffTaskbar(QWidget *window)
{
    window->winId();
    if (const HWND owner = Win32::createTaskbarOwner())
        new OwnerKeeper(window, owner);
}

} // namespace Platform
