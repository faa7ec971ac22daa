#pragma once
// Starting the client with the user's desktop session: one entry that runs the
// executable with the "/WINDOWSRUN" switch. One backend file per platform.

#include <QString>

// True when the entry exists and its command is not empty.
bool GetStartWithWindows();

// Writes the entry for the running executable when `Enabled`, removes it
// otherwise. False, with the reason in `error`, when the change cannot be made.
bool SetStartWithWindows(bool Enabled, QString *error);

namespace Autostart {
// The command line registered: the quoted executable path, one space, "/WINDOWSRUN".
QString commandLine(const QString &executablePath);
} // namespace Autostart
