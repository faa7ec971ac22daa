#include "app/CorvelaApplication.h"

#include "app/ErrorReport.h"

#include <exception>

CorvelaApplication::CorvelaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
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
