#include "platform/Autostart.h"

AutostartError::AutostartError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

namespace Autostart {

QString commandLine(const QString &executablePath)
{
    return QStringLiteral("\"") + executablePath + QStringLiteral("\" /WINDOWSRUN");
}

} // namespace Autostart
