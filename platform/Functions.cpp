/*
 * Thin wrappers that hand the platform layer's version and shell opener to the rest of the client.
 */
#include "platform/Functions.h"

#include "platform/Platform.h"

void GetBuildInfo(quint16 &V1, quint16 &V2, quint16 &V3, quint16 &V4)
{
    const Platform::FileVersion version = Platform::executableFileVersion();
    V1 = version.major;
    V2 = version.minor;
    V3 = version.release;
    V4 = version.build;
}

QString applicationCaption()
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetBuildInfo(major, minor, release, build);
    return QStringLiteral("Corvela Client v%1.%2").arg(major).arg(minor);
}

void ExecuteCmd(const QString &sCommand, QObject *context,
                std::function<void(const QString &reason)> onFailure)
{
    Platform::openWithShell(sCommand, context, std::move(onFailure));
}
