/*
 * Gives the client's options: default fields, the host from the environment, and the port chosen
 * by developer mode.
 */
#include "upload/LiveServerOptions.h"

LiveServerOptions LiveServerOptions::fromEnvironment()
{
    // Initialized once per process, so a later change to the variable is not seen.
    static const QString host = [] {
        const QString fromEnvironment = qEnvironmentVariable("CORVELA_LIVE_HOST");
        return fromEnvironment.isEmpty() ? ProductionHost : fromEnvironment;
    }();
    LiveServerOptions options;
    options.host = host;
    return options;
}

quint16 LiveServerOptions::portFor(bool devMode) const
{
    return devMode ? devModePort : port;
}
