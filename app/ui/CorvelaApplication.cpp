#include "app/ui/CorvelaApplication.h"

#include "app/ui/ClientQuit.h"
#include "base/ErrorReport.h"

#include <QSessionManager>

CorvelaApplication::CorvelaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The name picks the per-user data folder and the window class that the
    // desktop entry matches; the desktop file name is the entry of the package.
    setApplicationName(QStringLiteral("Tarnel"));
    setDesktopFileName(QStringLiteral("net.corvela.client"));
    // The session is ending (X11 session management): a confirmed Exit
    // without the question. The session's autostart entry starts the client
    // again, so the session manager need not.
    connect(this, &QGuiApplication::commitDataRequest, this, [](QSessionManager &manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
        ClientQuit::request();
    });
}

bool CorvelaApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    ErrorReport::run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

// A quit request of the toolkit or the platform (the session manager's "die",
// QCoreApplication::quit) would ask the windows to close, and the main
// window only hides: it ends the client instead.
bool CorvelaApplication::event(QEvent *event)
{
    if (event->type() == QEvent::Quit) {
        ClientQuit::request();
        return true;
    }
    return QApplication::event(event);
}
