#pragma once
// The main window: activity log, menu, status bar with the two lamps and the
// tray icon. It renders the ClientEngine and turns window events into its steps.

#include <QMainWindow>

class ActivityLogView;
class ClientEngine;
class QLabel;
class QSystemTrayIcon;
class StatusLamp;
class WaitingContactsWindow;

class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    static inline const QString WindowsRunSwitch = QStringLiteral("/WINDOWSRUN");
    static constexpr int MaxLogLines = 20000;
    // How long a trouble notice stays up, unless clicked.
    static constexpr int NoticeShownMs = 15000;

    explicit TfrmMain(ClientEngine &engine, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The first show: the database steps and the show steps, then the window
    // is shown, or with the "/WINDOWSRUN" switch it stays in the tray. A
    // DatabaseError in any of them leaves this call: start-up cannot go on.
    void startUp(const QString &firstArgument);

    // "Corvela Client", then the waiting contacts' line.
    QString trayTip() const;

    // Menu commands; the profiles and settings commands hide this window while
    // their dialog is open and show it again afterwards.
    void MenuItem2Click();
    void menuProfilesClick();
    void menuSettingsClick();
    // Shows the "Waiting contacts" window (the Contacts menu item and a click
    // on the waiting count).
    void menuContactsClick();

    // Set by the dialogs layer: shows a dialog modally.
    void setProfilesDialogOpener(std::function<void()> opener);
    void setSettingsDialogOpener(std::function<void()> opener);

    // Placement of the window from the config row, and its storage on resize.
    void LoadWindowState();
    void SaveWindowState();

    // What a click on the tray icon and a later start of the client do: a
    // hidden or minimised window comes back, raised and active.
    void showFromTray();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    // Rebind, upload timer, placement: what every show runs.
    void showSteps();
    // Shows the window when its show steps have already run.
    void showWithoutShowSteps();
    void ShowTrayIcon();
    void runModal(const std::function<void()> &opener);
    void applyAlwaysOnTop(bool onTop);
    void showWaiting();
    // A trouble notice from the tray, unless one of our windows is active.
    void showNotice(const QString &title, const QString &message);

    ClientEngine &m_engine;
    ActivityLogView *Memo1 = nullptr;
    StatusLamp *crcReceiving = nullptr;
    StatusLamp *crcTransmiting = nullptr;
    QLabel *m_lblWaiting = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    WaitingContactsWindow *m_waitingContacts = nullptr;
    std::function<void()> m_openProfiles;
    std::function<void()> m_openSettings;
    bool m_placing = false;
    bool m_showStepsDone = false;
};
