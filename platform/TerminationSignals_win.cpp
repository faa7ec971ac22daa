#include "platform/TerminationSignals.h"

#include "platform/win32/Win32Backend.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>

namespace Platform {

namespace {
// Tarnel.exe is a GUI program: logoff and shutdown reach it as window
// messages, not as console events. The orderly end runs inside the
// WM_ENDSESSION handler, because Windows may end the process once it returns.
class SessionEndFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    SessionEndFilter(QObject *context, std::function<void()> onTerminate)
        : QObject(context)
        , m_onTerminate(std::move(onTerminate))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG" || m_ended)
            return false;
        const auto *msg = static_cast<const MSG *>(message);
        if (!Win32::isSessionEnding(msg->message, msg->wParam))
            return false;
        // Every top-level window gets the message; the end runs once.
        m_ended = true;
        m_onTerminate();
        return false;
    }

private:
    std::function<void()> m_onTerminate;
    bool m_ended = false;
};
} // namespace

bool installTerminationHandler(QObject *context, std::function<void()> onTerminate, QString *error)
{
    Q_UNUSED(error);
    new SessionEndFilter(context, std::move(onTerminate));
    return true;
}

} // namespace Platform
