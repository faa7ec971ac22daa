/*
 * Shows the stored profiles in a list. The user can add one through the shared login dialog or
 * remove the selected one. The list is rebuilt from ProfileStore on every showing and after each
 * add or remove.
 */
#include "dialogs/ui/FrmProfiles.h"

#include "app/engine/ClientEngine.h"
#include "app/ui/Confirmation.h"
#include "base/ErrorReport.h"
#include "dialogs/ui/FrmLogin.h"
#include "store/ProfileStore.h"

#include <QListWidget>
#include <QPushButton>

namespace {
// Items show the title and keep the callsign under this role; removal goes by the callsign.
constexpr int CallsignRole = Qt::UserRole;
}

TfrmProfiles::TfrmProfiles(ClientEngine &engine, TfrmLogin &frmLogin, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_engine(engine)
    , m_frmLogin(frmLogin)
{
    setObjectName(QStringLiteral("frmProfiles"));
    setWindowTitle(QStringLiteral("Profiles"));
    setFixedSize(306, 336);

    lstProfiles = new QListWidget(this);
    lstProfiles->setObjectName(QStringLiteral("lstProfiles"));
    lstProfiles->setGeometry(8, 8, 200, 320);
    lstProfiles->setSelectionMode(QAbstractItemView::SingleSelection);

    Button1 = new QPushButton(QStringLiteral("&Add login"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // No button is the default: Return in the list changes nothing.
    Button1->setAutoDefault(false);
    Button1->setGeometry(216, 8, 82, 28);
    connect(Button1, &QPushButton::clicked, this, &TfrmProfiles::Button1Click);

    Button2 = new QPushButton(QStringLiteral("&Remove"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Button2->setGeometry(216, 42, 82, 28);
    connect(Button2, &QPushButton::clicked, this, &TfrmProfiles::Button2Click);
}

void TfrmProfiles::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmProfiles::FormShow()
{
    ListProfiles();
    // The first profile is selected whenever there is one, so Remove works at once.
    if (lstProfiles->count() > 0)
        lstProfiles->setCurrentRow(0);
    lstProfiles->setFocus();
}

void TfrmProfiles::ListProfiles()
{
    lstProfiles->clear();
    // If the store fails partway, the list keeps whatever items were added before the failure.
    ErrorReport::run([this] {
        for (const ProfileStore::Line &line : ProfileStore::ListProfiles(m_engine.db())) {
            auto *item = new QListWidgetItem(line.title, lstProfiles);
            item->setData(CallsignRole, line.callsign);
        }
    });
}

void TfrmProfiles::Button1Click()
{
    // The login dialog runs modally, and the list is refreshed whatever its result.
    m_frmLogin.exec();
    ListProfiles();
}

void TfrmProfiles::Button2Click()
{
    bool bolResult = false;
    const QList<QListWidgetItem *> selected = lstProfiles->selectedItems();
    // With nothing selected, or when the user declines, the list is simply rebuilt.
    if (!selected.isEmpty()) {
        const QString strCallsign = selected.first()->data(CallsignRole).toString();
        bolResult = Confirmation::ask(
            this, QStringLiteral("You realy want to delete callsign ") + strCallsign + QStringLiteral("?"),
            QMessageBox::Yes);
        // When run returns false, the list is left as it is.
        if (bolResult && !ErrorReport::run([&] { ProfileStore::removeProfile(m_engine.db(), strCallsign); }))
            return;
    }
    ListProfiles();
}
