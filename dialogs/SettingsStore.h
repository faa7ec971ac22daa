#pragma once
// The statements of the settings dialog on the single [config] row: the
// values it edits, their update, and the reset of the window placement.

#include "store/Database.h"

struct ClientSettings
{
    int QSOBroadcastPort = 1;
    bool proxyUDP = false;
    int ProxyUDPPort = 1;
    bool alwaysOnTop = false;
};

namespace SettingsStore {

// Only the text "Y", exactly, counts as on.
bool flagIsOn(const QVariant &value);

ClientSettings load(Database &db);
void save(Database &db, const ClientSettings &settings);
void resetWindowPosition(Database &db);

} // namespace SettingsStore
