#include "app/ui/FrmMain.h"

#include "app/engine/ClientEngine.h"
#include "app/ui/ActivityLogView.h"
#include "app/ui/ClientQuit.h"
#include "app/ui/Confirmation.h"
#include "app/ui/GuiFunctions.h"
#include "app/ui/StatusLamp.h"
#include "app/ui/WaitingContactsWindow.h"
#include "app/ui/WindowPlacement.h"
#include "base/ErrorReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

// The picture of the package's icon, for the title bar and the tray alike.
QIcon applicationIcon()
{
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons"));
    for (const QString &file : sizes.entryList(QDir::Files))
        icon.addFile(sizes.filePath(file));
    return icon;
}

} // namespace

TfrmMain::TfrmMain(ClientEngine &engine, QWidget *parent)
    : QMainWindow(parent)
    , m_engine(engine)
{
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(applicationIcon());
    QApplication::setWindowIcon(windowIcon());

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    Memo1 = new ActivityLogView(central);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    // A contest weekend writes tens of thousands of lines: the view keeps the
    // newest ones so memory stays flat; stdout still carries every line.
    Memo1->setMaximumBlockCount(MaxLogLines);
    QFont logFont(QStringLiteral("Courier New"), 14);
    logFont.setStyleHint(QFont::TypeWriter);
    Memo1->setFont(logFont);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Text, QColor::fromRgba(0xFF8237DF));
    Memo1->setPalette(palette);
    layout->addWidget(Memo1);

    auto *pnlStatus = new QWidget(central);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    pnlStatus->setFixedHeight(19);
    auto *statusLayout = new QHBoxLayout(pnlStatus);
    statusLayout->setContentsMargins(3, 3, 3, 3);
    statusLayout->setSpacing(10);
    statusLayout->addStretch();
    m_lblWaiting = new QLabel(pnlStatus);
    m_lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    QFont waitingFont = m_lblWaiting->font();
    waitingFont.setPixelSize(11);
    m_lblWaiting->setFont(waitingFont);
    m_lblWaiting->setCursor(Qt::PointingHandCursor);
    m_lblWaiting->setToolTip(QStringLiteral("Show the waiting contacts"));
    m_lblWaiting->installEventFilter(this);
    statusLayout->addWidget(m_lblWaiting);
    crcTransmiting = new StatusLamp(QStringLiteral("TCP (outbound)"), QStringLiteral("connected"),
                                    m_engine.transmittingLamp(), pnlStatus);
    crcTransmiting->setObjectName(QStringLiteral("crcTransmiting"));
    crcReceiving = new StatusLamp(QStringLiteral("UDP (inbound)"), QStringLiteral("idle"),
                                  m_engine.receivingLamp(), pnlStatus);
    crcReceiving->setObjectName(QStringLiteral("crcReceiving"));
    statusLayout->addWidget(crcTransmiting);
    statusLayout->addWidget(crcReceiving);
    statusLayout->addSpacing(5);
    layout->addWidget(pnlStatus);
    setCentralWidget(central);

    auto *menu = menuBar();
    menu->addAction(QStringLiteral("&Profiles"), this, &TfrmMain::menuProfilesClick);
    menu->addAction(QStringLiteral("&Settings"), this, &TfrmMain::menuSettingsClick);
    menu->addAction(QStringLiteral("&Contacts"), this, &TfrmMain::menuContactsClick)
        ->setObjectName(QStringLiteral("menuContacts"));
    menu->addAction(QStringLiteral("&Exit"), this, &TfrmMain::MenuItem2Click);

    connect(&m_engine.log(), &ActivityLog::lineAdded, Memo1, &ActivityLogView::addLine);
    connect(&m_engine, &ClientEngine::receivingLampChanged, crcReceiving, &StatusLamp::setState);
    connect(&m_engine, &ClientEngine::transmittingLampChanged, crcTransmiting, &StatusLamp::setState);
    connect(&m_engine, &ClientEngine::waitingChanged, this, &TfrmMain::showWaiting);
    connect(&m_engine.troubleNotices(), &TroubleNotices::notice, this, &TfrmMain::showNotice);

    // The caption is the application's title too; it is not made the display
    // name, which the desktop would append to every dialog's caption.
    setWindowTitle(m_engine.caption());
    resize(571, 256);
    ShowTrayIcon();
    showWaiting();
    HideAppOnTaskbar(this);
}

QString TfrmMain::trayTip() const
{
    return QStringLiteral("Corvela Client\n") + m_lblWaiting->text();
}

void TfrmMain::showWaiting()
{
    m_lblWaiting->setText(m_engine.waitingStatus().text());
    if (m_trayIcon)
        m_trayIcon->setToolTip(trayTip());
}

// The icon is made whether or not a tray runs yet (a session's autostart may
// come first): it docks as soon as a tray appears. A headless run never has one.
void TfrmMain::ShowTrayIcon()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setToolTip(QStringLiteral("Corvela Client"));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showFromTray();
    });
    connect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, &TfrmMain::showFromTray);
    m_trayIcon->show();
}

void TfrmMain::showNotice(const QString &title, const QString &message)
{
    if (!m_trayIcon || QApplication::activeWindow())
        return;
    m_trayIcon->showMessage(title, message, QSystemTrayIcon::Warning, NoticeShownMs);
}

void TfrmMain::menuContactsClick()
{
    if (!m_waitingContacts)
        m_waitingContacts = new WaitingContactsWindow(m_engine, this);
    m_waitingContacts->show();
    m_waitingContacts->raise();
    m_waitingContacts->activateWindow();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lblWaiting && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        menuContactsClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showFromTray()
{
    if (ClientQuit::requested())
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// The first show's steps run here rather than through the default error
// report, so that a fault in them ends start-up.
void TfrmMain::startUp(const QString &firstArgument)
{
    m_engine.startDatabase();
    // The show steps place the window before it is first mapped: the window
    // manager then puts the frame where every later show puts it.
    showSteps();
    if (firstArgument != WindowsRunSwitch)
        showWithoutShowSteps();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !m_showStepsDone)
        FormShow();
}

void TfrmMain::FormShow()
{
    ErrorReport::run([this] { showSteps(); });
}

void TfrmMain::showSteps()
{
    m_engine.doBindingUDP();
    m_engine.startUploadTimer();
    LoadWindowState();
}

void TfrmMain::showWithoutShowSteps()
{
    const QScopedValueRollback<bool> done(m_showStepsDone, true);
    show();
}

// The close button sends the client to the tray. With no tray to come back
// from, the window is minimised instead, so it stays in the window list.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && (event->modifiers() & Qt::ControlModifier)) {
        m_engine.enableDevMode();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    SaveWindowState();
}

void TfrmMain::MenuItem2Click()
{
    const QString question = QStringLiteral(
        "Do you want to close the Corvela client? If you leave, your contacts can't be sent to platform...");
    if (Confirmation::ask(this, question, QMessageBox::No))
        ClientQuit::request();
    else if (!ClientQuit::requested())
        show();
}

void TfrmMain::setProfilesDialogOpener(std::function<void()> opener)
{
    m_openProfiles = std::move(opener);
}

void TfrmMain::setSettingsDialogOpener(std::function<void()> opener)
{
    m_openSettings = std::move(opener);
}

void TfrmMain::menuProfilesClick()
{
    runModal(m_openProfiles);
}

void TfrmMain::menuSettingsClick()
{
    runModal(m_openSettings);
}

void TfrmMain::runModal(const std::function<void()> &opener)
{
    if (!opener)
        return;
    hide();
    opener();
    if (!ClientQuit::requested())
        show();
}

// No stored position: 600 x 300 in the middle of the primary screen. A stored
// placement that meets none of today's screens keeps its size, centred.
void TfrmMain::LoadWindowState()
{
    const StoredPlacement stored = ConfigStore::loadPlacement(m_engine.db());
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect();
    const QRect placement = WindowPlacement::resolve(stored, screens, primaryArea);

    const QScopedValueRollback<bool> placing(m_placing, true);
    move(placement.topLeft());
    resize(placement.size());
    applyAlwaysOnTop(stored.alwaysOnTop);
}

// Changing the flag re-creates the native window, which hides it; a shown
// window is shown again at once, within the show that placed it.
void TfrmMain::applyAlwaysOnTop(bool onTop)
{
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible)
        showWithoutShowSteps();
}

// Only a size change stores the placement, and only while the window is shown
// and not being placed from the stored values.
void TfrmMain::SaveWindowState()
{
    if (!isVisible() || m_placing)
        return;
    ErrorReport::run([this] { ConfigStore::savePlacement(m_engine.db(), QRect(pos(), size())); });
}
