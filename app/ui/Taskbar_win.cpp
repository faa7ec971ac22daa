#include "app/ui/Taskbar.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace Platform {

namespace {
// Windows gives an owned top-level window no taskbar button. Qt makes a
// top-level window's transient parent its owner whenever it creates or shows
// the native window, so the owner is a Qt window of its own: created, never
// shown. (A foreign window as transient parent is dropped by Qt at show time.)
// Changing a window flag (always on top) may give the widget a new window: it
// gets the owner again.
class OwnerKeeper : public QObject
{
public:
    explicit OwnerKeeper(QWidget *window)
        : QObject(window)
    {
        m_owner.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_owner.create();
        window->installEventFilter(this);
        apply(window);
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
        if (handle && handle->transientParent() != &m_owner)
            handle->setTransientParent(&m_owner);
    }

    QWindow m_owner;
};
} // namespace

void keepOffTaskbar(QWidget *window)
{
    window->winId();
    new OwnerKeeper(window);
}

} // namespace Platform
