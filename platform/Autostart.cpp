/*
 * Builds the registered command line, shared by both platform backends.
 */
#include "platform/Autostart.h"

namespace Autostart {

QString commandLine(const QString &executablePath)
{
    return QStringLiteral("\"") + executablePath + QStringLiteral("\" /WINDOWSRUN");
}

} // namespace Autostart
