// The current user's Run value "Tarnel" in the registry.

#include "platform/Autostart.h"

#include "platform/win32/Win32Backend.h"

#include <QCoreApplication>
#include <QDir>

bool GetStartWithWindows()
{
    return Win32::runValueIsOn(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName);
}

// A Run key that cannot be opened leaves the entry as it is, without a message.
bool SetStartWithWindows(bool Enabled, QString *error)
{
    const QString ExePath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const Win32::RegistryChange change =
        Enabled ? Win32::writeRunValue(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName,
                                       Autostart::commandLine(ExePath).toStdWString())
                : Win32::removeRunValue(HKEY_CURRENT_USER, Win32::RunKeyPath, Win32::RunValueName);
    if (!change.keyOpened || change.status == ERROR_SUCCESS)
        return true;
    if (error)
        *error = QStringLiteral("Cannot change the Run value \"Tarnel\": ") +
                 QString::fromStdWString(Win32::systemMessage(DWORD(change.status)));
    return false;
}
