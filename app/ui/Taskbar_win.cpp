#include "app/ui/Taskbar.h"

#include "app/platform/win32/Win32Backend.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace Platform {

namespace {
// Qt sets a top-level window's owner from its transient parent whenever it
// shows the window, so the hidden owner is made that transient parent. Changing
// a window flag (always on top) makes a new native window: it gets it again.
class OwnerKeeper : public QObject
{
public:
    OwnerKeeper(QWidget *window, HWND owner)
        : QObject(window)
        , m_ownerHandle(owner)
        , m_owner(QWindow::fromWinId(reinterpret_cast<WId>(owner)))
    {
        window->installEventFilter(this);
        apply(window);
    }

    ~OwnerKeeper() override
    {
        delete m_owner;
        DestroyWindow(m_ownerHandle);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            apply(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void apply(QWidget *window)
    {
        QWindow *handle = window->windowHandle();
        if (!handle || !window->internalWinId())
            return;
        if (handle->transientParent() != m_owner)
            handle->setTransientParent(m_owner);
        Win32::setOwner(reinterpret_cast<HWND>(window->internalWinId()), m_ownerHandle);
    }

    HWND m_ownerHandle;
    QWindow *m_owner;
};
} // namespace

void keepOffTaskbar(QWidget *window)
{
    window->winId();
    if (const HWND owner = Win32::createTaskbarOwner())
        new OwnerKeeper(window, owner);
}

} // namespace Platform
