#pragma once
// Where and how the upload worker reaches the live server: host, port choice,
// time-outs and the pause between contacts. The client takes the host from
// CORVELA_LIVE_HOST and the fixed ports; tests set every field.

#include <QString>

struct LiveServerOptions
{
    static constexpr quint16 Port = 8008;
    static constexpr quint16 DevModePort = 5432;
    static inline const QString ProductionHost = QStringLiteral("live.corvela.net");

    QString host = ProductionHost;
    // The port of each connect follows developer mode at that moment.
    quint16 port = Port;
    quint16 devModePort = DevModePort;
    int connectTimeoutMs = 5000;
    // Bounds each wait for more reply bytes.
    int readTimeoutMs = 5000;
    // Bounds a whole reply line, however it trickles in.
    int replyCapMs = 30000;
    // After each acknowledged or refused contact.
    int contactPauseMs = 30;

    // The client's options: the host from CORVELA_LIVE_HOST (read once per
    // process; unset or empty gives the production host).
    static LiveServerOptions fromEnvironment();
    quint16 portFor(bool devMode) const;
};
