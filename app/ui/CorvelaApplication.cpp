#include "app/ui/CorvelaApplication.h"

#include "app/base/ErrorReport.h"

CorvelaApplication::CorvelaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool CorvelaApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    ErrorReport::run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
