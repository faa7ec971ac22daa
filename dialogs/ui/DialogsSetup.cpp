/*
 * Builds the dialogs in member order. Login comes first because the profiles dialog keeps a
 * reference to it. The openers registered with the main window capture this.
 */
#include "dialogs/ui/DialogsSetup.h"

#include "app/ui/FrmMain.h"
#include "dialogs/ui/FrmLogin.h"
#include "dialogs/ui/FrmProfiles.h"
#include "dialogs/ui/FrmSettings.h"

DialogsSetup::DialogsSetup(ClientEngine &engine, TfrmMain &frmMain)
    : m_frmLogin(std::make_unique<TfrmLogin>(engine))
    , m_frmProfiles(std::make_unique<TfrmProfiles>(engine, *m_frmLogin))
    , m_frmSettings(std::make_unique<TfrmSettings>(engine, frmMain))
{
    frmMain.setProfilesDialogOpener([this] { m_frmProfiles->exec(); });
    frmMain.setSettingsDialogOpener([this] { m_frmSettings->exec(); });
}

DialogsSetup::~DialogsSetup() = default;
