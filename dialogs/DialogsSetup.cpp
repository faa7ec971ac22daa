/*
 * Builds the three dialogs once, giving the profiles dialog the login dialog, then hands the main
 * window two callbacks that show the profiles and settings dialogs modally.
 */
#include "dialogs/DialogsSetup.h"

#include "app/FrmMain.h"
#include "dialogs/FrmLogin.h"
#include "dialogs/FrmProfiles.h"
#include "dialogs/FrmSettings.h"

DialogsSetup::DialogsSetup(ClientEngine &engine, TfrmMain &frmMain)
    : m_frmLogin(std::make_unique<TfrmLogin>(engine))
    , m_frmProfiles(std::make_unique<TfrmProfiles>(engine, *m_frmLogin))
    , m_frmSettings(std::make_unique<TfrmSettings>(engine, frmMain))
{
    frmMain.setProfilesDialogOpener([this] { m_frmProfiles->exec(); });
    frmMain.setSettingsDialogOpener([this] { m_frmSettings->exec(); });
}

DialogsSetup::~DialogsSetup() = default;
