#include "app/ui/ClientQuit.h"

#include <QCoreApplication>

namespace ClientQuit {

namespace {
bool quitRequested = false;
}

// QCoreApplication::quit() would first ask every shown window to close, and
// the main window refuses (it only hides): exit() is not negotiable.
void request()
{
    quitRequested = true;
    QCoreApplication::exit(0);
}

bool requested()
{
    return quitRequested;
}

} // namespace ClientQuit
