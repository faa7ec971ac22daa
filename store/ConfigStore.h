#pragma once
// The statements on the single [config] row: the listener's port and relay,
// the settings dialog's values and their save, and the window placement.

#include "store/Database.h"

struct ClientSettings
{
    int QSOBroadcastPort = 1;
    bool proxyUDP = false;
    int ProxyUDPPort = 1;
    bool alwaysOnTop = false;
};

// What the UDP listener binds: the broadcast port and the relay port, 0 when
// the relay is off. Ports are read as stored, so a value out of range shows.
struct ListenerConfig
{
    qint64 QSOBroadcastPort = 0;
    qint64 intProxyUDPPort = 0;
};

struct StoredPlacement
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool alwaysOnTop = false;
};

namespace ConfigStore {

// Only the text "Y", exactly, counts as on.
bool flagIsOn(const QVariant &value);

ListenerConfig loadListener(Database &db);

ClientSettings loadSettings(Database &db);
void saveSettings(Database &db, const ClientSettings &settings);

// NULL reads as 0; only "Y" exactly keeps the window on top.
StoredPlacement loadPlacement(Database &db);
void savePlacement(Database &db, const QRect &geometry);
void resetWindowPosition(Database &db);

} // namespace ConfigStore
