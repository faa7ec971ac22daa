#pragma once
// Creates the login, profiles and settings dialogs once at start-up and
// hands the main window the commands that show them.

#include <memory>

class ClientEngine;
class TfrmLogin;
class TfrmMain;
class TfrmProfiles;
class TfrmSettings;

class DialogsSetup
{
public:
    DialogsSetup(ClientEngine &engine, TfrmMain &frmMain);
    ~DialogsSetup();

private:
    std::unique_ptr<TfrmLogin> m_frmLogin;
    std::unique_ptr<TfrmProfiles> m_frmProfiles;
    std::unique_ptr<TfrmSettings> m_frmSettings;
};
