#pragma once
// Window helpers of the shell: taskbar presence and the message-box
// presenter of the default error report.

class QWidget;

// The client shows no taskbar button of its own; it is reached through its
// main window and the tray icon. Where the platform offers no way, nothing happens.
void HideAppOnTaskbar(QWidget *frmMain);

// Routes the default error report to a non-blocking message box.
void installMessageBoxErrorReport();
