/*
 * The settings dialog: the constructor builds the controls once, each showing reloads the stored
 * settings and the autostart state into them, and Save runs a fixed chain of checks and writes
 * before closing. Save validates the two ports, stores the control values through ConfigStore,
 * sets autostart, rebinds the UDP listener and reports a port change. Any step that fails shows
 * its error and keeps the dialog open, with the earlier steps already done. The reset button
 * rewrites the stored window placement and applies it to the main window at once.
 */
#include "dialogs/ui/FrmSettings.h"

#include "app/engine/ClientEngine.h"
#include "app/ui/FrmMain.h"
#include "base/ErrorReport.h"
#include "platform/Autostart.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Put before the exception text when doBindingUDP throws instead of returning false with its own
// text.
const QString BindFailedPrefix = QStringLiteral("UDP bind failed: ");

// Both port fields share this box, limited to the class's port constants; it starts at LowestPort
// until FormShow loads the stored value.
QSpinBox *portBox(QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setRange(TfrmSettings::LowestPort, TfrmSettings::HighestPort);
    box->setValue(TfrmSettings::LowestPort);
    box->setFixedWidth(120);
    return box;
}

} // namespace

// The window hints leave the tool window with only a title and a close button.
TfrmSettings::TfrmSettings(ClientEngine &engine, TfrmMain &frmMain, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_engine(engine)
    , m_frmMain(frmMain)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(370, 258);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(4);

    auto *Label1 = new QLabel(QStringLiteral("QSO broadcast port"), this);
    txtBroadcastPort = portBox(this);
    txtBroadcastPort->setObjectName(QStringLiteral("txtBroadcastPort"));
    Label1->setBuddy(txtBroadcastPort);
    layout->addWidget(Label1);
    layout->addWidget(txtBroadcastPort);
    layout->addSpacing(6);

    chkProxyUDP = new QCheckBox(QStringLiteral("Proxy UDP (send to other application)"), this);
    chkProxyUDP->setObjectName(QStringLiteral("chkProxyUDP"));
    // Keeps the relay port label and box enabled only while the relay box is checked.
    connect(chkProxyUDP, &QCheckBox::toggled, this, &TfrmSettings::chkProxyUDPChange);
    layout->addWidget(chkProxyUDP);

    lblProxyUDPPort = new QLabel(QStringLiteral("Proxy UDP Port"), this);
    lblProxyUDPPort->setObjectName(QStringLiteral("lblProxyUDPPort"));
    txtProxyUDPPort = portBox(this);
    txtProxyUDPPort->setObjectName(QStringLiteral("txtProxyUDPPort"));
    lblProxyUDPPort->setBuddy(txtProxyUDPPort);
    layout->addWidget(lblProxyUDPPort);
    layout->addWidget(txtProxyUDPPort);
    layout->addSpacing(6);

    chkAlwaysOnTop = new QCheckBox(QStringLiteral("Always on top (window)"), this);
    chkAlwaysOnTop->setObjectName(QStringLiteral("chkAlwaysOnTop"));
    layout->addWidget(chkAlwaysOnTop);
    chkStartsWithWindows = new QCheckBox(QStringLiteral("Launch on Windows startup"), this);
    chkStartsWithWindows->setObjectName(QStringLiteral("chkStartsWithWindows"));
    layout->addWidget(chkStartsWithWindows);
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    // Return saves wherever the focus is; the reset never runs by Return.
    auto *Button2 = new QPushButton(QStringLiteral("&Reset window position"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, &TfrmSettings::Button2Click);
    auto *Button1 = new QPushButton(QStringLiteral("&Save"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TfrmSettings::Button1Click);
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    // The box starts unchecked and emits no toggled signal for that state, so this call is what
    // disables the relay port at first.
    chkProxyUDPChange();
}

void TfrmSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base handler on every showing, so values edited and then closed without
    // saving are replaced by the stored ones.
    FormShow();
}

void TfrmSettings::FormShow()
{
    ErrorReport::run([this] {
        // Autostart is read from the platform, not from ClientSettings, and is written back
        // separately in Button1Click.
        chkStartsWithWindows->setChecked(GetStartWithWindows());
        const ClientSettings settings = ConfigStore::loadSettings(m_engine.db());
        txtBroadcastPort->setValue(settings.QSOBroadcastPort);
        txtProxyUDPPort->setValue(settings.ProxyUDPPort);
        chkAlwaysOnTop->setChecked(settings.alwaysOnTop);
        chkProxyUDP->setChecked(settings.proxyUDP);
        // setChecked emits toggled only when the state changes, so this call covers a stored value
        // equal to the current one.
        chkProxyUDPChange();
    });
}

void TfrmSettings::chkProxyUDPChange()
{
    lblProxyUDPPort->setEnabled(chkProxyUDP->isChecked());
    txtProxyUDPPort->setEnabled(chkProxyUDP->isChecked());
}

// Only the four values shown here come from the controls; autostart is not part of ClientSettings.
ClientSettings TfrmSettings::controlValues() const
{
    ClientSettings settings;
    settings.QSOBroadcastPort = txtBroadcastPort->value();
    settings.proxyUDP = chkProxyUDP->isChecked();
    settings.ProxyUDPPort = txtProxyUDPPort->value();
    settings.alwaysOnTop = chkAlwaysOnTop->isChecked();
    return settings;
}

void TfrmSettings::Button1Click()
{
    // Relaying to the broadcast port would send every datagram back to the
    // listener, round and round.
    if (chkProxyUDP->isChecked() && txtProxyUDPPort->value() == txtBroadcastPort->value()) {
        ErrorReport::show(QStringLiteral("The proxy UDP port must differ from the QSO broadcast port %1: the "
                                         "client would relay every datagram to itself.")
                              .arg(txtBroadcastPort->value()));
        return;
    }
    // Read before saving, because the rebind below may change the listening port.
    const quint16 portBefore = m_engine.intake().listeningPort();
    if (!ErrorReport::run([this] { ConfigStore::saveSettings(m_engine.db(), controlValues()); }))
        return;
    QString autostartError;
    if (!SetStartWithWindows(chkStartsWithWindows->isChecked(), &autostartError)) {
        ErrorReport::show(autostartError);
        return;
    }
    if (!rebindListener())
        return;
    // The logging programs must now send to the new port: say which it is.
    const quint16 portAfter = m_engine.intake().listeningPort();
    // For example, a move from 12060 to 12061 posts a status line naming 12061; an unchanged port
    // posts nothing.
    if (portAfter != portBefore)
        m_engine.StatusMsg(QStringLiteral("Now listening for contacts on UDP port %1").arg(portAfter));
    accept();
}

// The listener reports its own failure in the activity log; the same text
// goes to the default error report and the dialog stays open.
bool TfrmSettings::rebindListener()
{
    QString failure;
    try {
        if (m_engine.doBindingUDP(&failure))
            return true;
    } catch (const std::exception &error) {
        // An exception from the bind gets the same prefixed form as a reported failure, so both
        // reach the one error report below.
        failure = BindFailedPrefix + QString::fromStdString(error.what());
    }
    ErrorReport::show(failure);
    return false;
}

void TfrmSettings::Button2Click()
{
    ErrorReport::run([this] {
        // The reset comes first, so that LoadWindowState reads the reset placement and not the old
        // one.
        ConfigStore::resetWindowPosition(m_engine.db());
        m_frmMain.LoadWindowState();
    });
}
