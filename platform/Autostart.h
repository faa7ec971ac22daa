#pragma once
// Starting the client with the user's desktop session: one entry that runs the
// executable with the "/WINDOWSRUN" switch. One backend file per platform.

#include <QString>
#include <stdexcept>

// The entry could not be written or removed.
class AutostartError : public std::runtime_error
{
public:
    explicit AutostartError(const QString &message);
};

// True when the entry exists and its command is not empty.
bool GetStartWithWindows();

// Writes the entry for the running executable when `Enabled`, removes it
// otherwise. Throws AutostartError when the change cannot be made.
void SetStartWithWindows(bool Enabled);

namespace Autostart {
// The command line registered: the quoted executable path, one space, "/WINDOWSRUN".
QString commandLine(const QString &executablePath);
} // namespace Autostart
