#include "app/CorvelaApplication.h"

#include "app/ErrorReport.h"

#include <exception>

CorvelaApplication::CorvelaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The name picks the per-user data folder and the window class that the
    // desktop entry matches; the desktop file name is the entry of the package.
    setApplicationName(QStringLiteral("Tarnel"));
    setDesktopFileName(QStringLiteral("net.corvela.client"));
}

bool CorvelaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ErrorReport::show(QString::fromStdString(error.what()));
    } catch (...) {
        ErrorReport::show(QStringLiteral("Unknown error"));
    }
    return false;
}
