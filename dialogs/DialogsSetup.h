#pragma once
// Creates the login, profiles and settings dialogs once at start-up and
// hands the main window the commands that show them.

class ClientEngine;
class TfrmMain;

class DialogsSetup
{
public:
    DialogsSetup(ClientEngine &engine, TfrmMain &frmMain);
    ~DialogsSetup();
};
