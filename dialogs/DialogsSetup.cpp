#include "dialogs/DialogsSetup.h"

#include "app/ClientEngine.h"
#include "app/FrmMain.h"

DialogsSetup::DialogsSetup(ClientEngine &engine, TfrmMain &frmMain)
{
    Q_UNUSED(engine);
    Q_UNUSED(frmMain);
}

DialogsSetup::~DialogsSetup() = default;
