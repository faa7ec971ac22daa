#include "app/ui/GuiFunctions.h"

#include "app/base/ErrorReport.h"
#include "app/base/Functions.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

void HideAppOnTaskbar(QWidget *frmMain)
{
#ifdef Q_OS_WIN
    const HWND handle = reinterpret_cast<HWND>(frmMain->winId());
    LONG_PTR style = GetWindowLongPtrW(handle, GWL_EXSTYLE);
    style = (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
    SetWindowLongPtrW(handle, GWL_EXSTYLE, style);
#else
    Q_UNUSED(frmMain);
#endif
}

void installMessageBoxErrorReport()
{
    ErrorReport::setPresenter([](const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Critical, applicationCaption(), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });
}
