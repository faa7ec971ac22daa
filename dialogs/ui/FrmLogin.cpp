/*
 * Builds and runs the frameless login dialog. Each showing clears the form. The login button
 * checks the fields and hands them to a WebLoginClient created on first use. Its callback,
 * loginFinished, either stores the returned hash as a profile and accepts the dialog, or shows the
 * error in red. Two labels act as links through the event filter and open account pages under the
 * configured base URL. Every way of closing goes through done, which cancels a running exchange.
 */
#include "dialogs/ui/FrmLogin.h"

#include "app/engine/ClientEngine.h"
#include "base/ErrorReport.h"
#include "base/TextRules.h"
#include "dialogs/ui/LoginLogo.h"
#include "platform/Functions.h"
#include "store/ProfileStore.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The form column is centred in the window: (542 - 217) / 2 = 162 from the left and (480 - 441) /
// 2 = 19 from the top.
constexpr int ClientWidth = 542;
constexpr int ClientHeight = 480;
constexpr int ColumnWidth = 217;
constexpr int ColumnHeight = 441;
constexpr int LogoSide = 150;
constexpr int CornerSide = 38;
const QColor Lilac = QColor::fromRgba(0xFFB287E8);
const QColor Purple = QColor::fromRgba(0xFF6308C5);
const QColor DarkRed = QColor::fromRgba(0xFF8B0000);

QFont sizedFont(const QFont &base, int pointSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel *coloredLabel(const QColor &colour, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(sizedFont(label->font(), label->font().pointSize(), weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel *linkLabel(const QString &text, QFont::Weight weight, QWidget *parent)
{
    // The label looks like a link but holds plain text; its clicks are caught by
    // TfrmLogin::eventFilter, not by QLabel link handling.
    QLabel *label = coloredLabel(Purple, weight, parent);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setText(text);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

TfrmLogin::TfrmLogin(ClientEngine &engine, const WebLoginSettings &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_engine(engine)
    , m_settings(settings)
{
    buildForm();
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::buildForm()
{
    setObjectName(QStringLiteral("frmLogin"));
    setFixedSize(ClientWidth, ClientHeight);

    lytForm = new QWidget(this);
    lytForm->setObjectName(QStringLiteral("lytForm"));
    lytForm->setGeometry((ClientWidth - ColumnWidth) / 2, (ClientHeight - ColumnHeight) / 2, ColumnWidth,
                         ColumnHeight);
    auto *column = new QVBoxLayout(lytForm);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    Image1 = new QLabel(lytForm);
    Image1->setFixedSize(LogoSide, LogoSide);
    Image1->setPixmap(corvelaLogo(LogoSide));
    column->addWidget(Image1, 0, Qt::AlignHCenter);

    lblError = coloredLabel(DarkRed, QFont::Bold, lytForm);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(lblError);
    lblInfo = coloredLabel(Purple, QFont::DemiBold, lytForm);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    column->addWidget(lblInfo);
    column->addStretch();

    auto *Label1 = new QLabel(QStringLiteral("&Callsign"), lytForm);
    Label1->setFont(sizedFont(Label1->font(), 14));
    txtCallsign = new QLineEdit(lytForm);
    txtCallsign->setObjectName(QStringLiteral("txtCallsign"));
    txtCallsign->setFont(sizedFont(txtCallsign->font(), 16));
    Label1->setBuddy(txtCallsign);
    // textEdited fires for typing only, not for setText, so this upper-casing does not trigger
    // itself again. The cursor is put back because setText moves it to the end: typing "ab" at the
    // start of "XY" gives "ABXY" with the cursor still at 2.
    connect(txtCallsign, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int cursor = txtCallsign->cursorPosition();
        txtCallsign->setText(upper);
        txtCallsign->setCursorPosition(cursor);
    });
    column->addWidget(Label1);
    column->addWidget(txtCallsign);

    auto *Label2 = new QLabel(QStringLiteral("&Password"), lytForm);
    Label2->setFont(sizedFont(Label2->font(), 14));
    txtPassword = new QLineEdit(lytForm);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setFont(sizedFont(txtPassword->font(), 16));
    txtPassword->setEchoMode(QLineEdit::Password);
    Label2->setBuddy(txtPassword);
    column->addWidget(Label2);
    column->addWidget(txtPassword);

    Button1 = new QPushButton(QStringLiteral("&Login"), lytForm);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(sizedFont(Button1->font(), 16));
    Button1->setCursor(Qt::PointingHandCursor);
    // As the default button, it lets Return in either field log in.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TfrmLogin::Button1Click);
    column->addSpacing(6);
    column->addWidget(Button1);
    column->addSpacing(6);

    Label6 = linkLabel(QStringLiteral("Lost your password?"), QFont::Normal, lytForm);
    Label6->setObjectName(QStringLiteral("Label6"));
    Z = linkLabel(QStringLiteral("Create account"), QFont::DemiBold, lytForm);
    Z->setObjectName(QStringLiteral("Z"));
    Label6->installEventFilter(this);
    Z->installEventFilter(this);
    column->addWidget(Label6);
    column->addWidget(Z);

    // The window has no title bar, so this is its visible close control. It takes no focus, so Tab
    // moves only among the fields and the login button.
    RoundRect2 = new QPushButton(QStringLiteral("X"), this);
    RoundRect2->setObjectName(QStringLiteral("RoundRect2"));
    RoundRect2->setGeometry(ClientWidth - CornerSide - 8, 8, CornerSide, CornerSide);
    RoundRect2->setFocusPolicy(Qt::NoFocus);
    RoundRect2->setCursor(Qt::PointingHandCursor);
    RoundRect2->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #B287E8; "
                                             "border-radius: 4px; color: #B287E8; font-weight: bold; }"));
    connect(RoundRect2, &QPushButton::clicked, this, &TfrmLogin::RoundRect2Click);
}

void TfrmLogin::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Lilac);
    // The rectangle is shrunk by one pixel because a 1-pixel outline on rect() would put its right
    // and bottom edges just outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // A click counts on release, and the event is consumed so no other handler sees it.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Label6) {
            Label6Click();
            return true;
        }
        if (watched == Z) {
            ZClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The dialog is created once and shown again for each login, so every showing resets it: messages
// hidden, both fields empty and the button enabled.
void TfrmLogin::FormShow()
{
    lblError->hide();
    lblInfo->hide();
    lytForm->show();
    txtCallsign->clear();
    txtPassword->clear();
    Button1->setEnabled(true);
}

void TfrmLogin::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Each time the dialog becomes the active window, the callsign field takes the focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmLogin::FormActivate()
{
    txtCallsign->setFocus(Qt::ActiveWindowFocusReason);
}

void TfrmLogin::done(int result)
{
    // accept, reject and Escape all end here. Cancelling first means a reply still on its way
    // never calls loginFinished after the dialog has closed.
    if (IdHTTP1)
        IdHTTP1->cancel();
    QDialog::done(result);
}

void TfrmLogin::showError(const QString &message)
{
    lblError->setText(message);
    lblError->show();
    Button1->setEnabled(true);
    lblInfo->hide();
}

void TfrmLogin::Button1Click()
{
    if (exchangeRunning())
        return;
    lblError->hide();
    Button1->setEnabled(false);
    lblInfo->setText(QStringLiteral("Logging in..."));
    lblInfo->show();

    // Only the callsign is trimmed for this check: a callsign of spaces is refused, but a password
    // of spaces is sent.
    const QString Callsign = TextRules::trimmed(txtCallsign->text()).toString();
    const QString Password = txtPassword->text();
    if (Callsign.isEmpty()) {
        showError(QStringLiteral("Enter your callsign."));
        return;
    }
    if (Password.isEmpty()) {
        showError(QStringLiteral("Enter your password."));
        return;
    }
    ApiLoginGetHash(Callsign, Password);
}

void TfrmLogin::EnsureHttp()
{
    if (!IdHTTP1)
        IdHTTP1 = new WebLoginClient(m_settings, this);
}

void TfrmLogin::ApiLoginGetHash(const QString &ACallsign, const QString &APassword)
{
    EnsureHttp();
    // The callsign is captured by value for loginFinished; the callback runs later, from the event
    // loop.
    IdHTTP1->post(ACallsign, APassword, [this, ACallsign](const WebLoginClient::Outcome &outcome) {
        loginFinished(ACallsign, outcome);
    });
}

void TfrmLogin::loginFinished(const QString &Callsign, const WebLoginClient::Outcome &outcome)
{
    // The checks run in order. An unreadable reply member goes to the general error report, a
    // refused login goes to the red line, and only then is the hash stored.
    if (!outcome.fault.isEmpty()) {
        ErrorReport::show(outcome.fault);
        return;
    }
    if (!outcome.answer.ok) {
        showError(outcome.answer.errMsg);
        return;
    }
    try {
        // The profile is stored under the sentCallsign form, so it matches what the server
        // received: " xyz " becomes "XYZ".
        ProfileStore::storeLogin(m_engine.db(), WebLoginClient::sentCallsign(Callsign), outcome.answer.hash);
    } catch (const DatabaseError &error) {
        showError(QStringLiteral("Failed to store hash locally: ") + error.message());
        return;
    }
    lblInfo->setText(QStringLiteral("Login OK!"));
    // accept ends exec with Accepted. done still runs, but finds no exchange to cancel, because
    // finish cleared it before the callback.
    accept();
}

void TfrmLogin::Label6Click()
{
    // Both account pages hang off the configured baseUrl, so they move together with the login
    // API.
    openPage(m_settings.baseUrl + QStringLiteral("/recover-account"));
}

void TfrmLogin::ZClick()
{
    openPage(m_settings.baseUrl + QStringLiteral("/account#register"));
}

// When the desktop cannot open the page, the message line gives its address
// (selectable, so it can be copied into a browser).
void TfrmLogin::openPage(const QString &url)
{
    ExecuteCmd(url, this, [this, url](const QString &) {
        lblError->setText(QStringLiteral("Could not open the browser. Open this address yourself: ") + url);
        lblError->show();
    });
}

void TfrmLogin::RoundRect2Click()
{
    reject();
}
