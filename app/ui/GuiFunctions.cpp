/*
 * Two shell helpers: on Windows the main window is handed to the taskbar code, and the error
 * report is shown through message boxes.
 */
#include "app/ui/GuiFunctions.h"

#include "base/ErrorReport.h"
#include "platform/Functions.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#ifdef Q_OS_WIN
#include "app/ui/Taskbar.h"
#endif

void HideAppOnTaskbar(QWidget *frmMain)
{
#ifdef Q_OS_WIN
    Platform::keepOffTaskbar(frmMain);
#else
    Q_UNUSED(frmMain);
#endif
}

void installMessageBoxErrorReport()
{
    ErrorReport::setPresenter([](const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Critical, applicationCaption(), text, QMessageBox::Ok);
        // The box is never waited on, so it deletes itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });
}
