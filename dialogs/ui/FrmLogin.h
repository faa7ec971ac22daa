/*
 * Declares the login dialog. It copies its WebLoginSettings at construction and creates its
 * WebLoginClient only on the first login, as a Qt child of itself. The click handlers are public,
 * so the dialog's actions can also be driven without the mouse.
 */
#pragma once
// The login dialog: a callsign and password become a hash from the web login
// API, stored as a profile. The exchange runs without freezing the window.

#include "dialogs/WebLoginClient.h"

#include <QDialog>

class ClientEngine;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmLogin : public QDialog
{
    Q_OBJECT

public:
    // DialogsSetup passes only the engine, so there the settings always come from fromEnvironment.
    explicit TfrmLogin(ClientEngine &engine,
                       const WebLoginSettings &settings = WebLoginSettings::fromEnvironment(),
                       QWidget *parent = nullptr);
    ~TfrmLogin() override;

    // This is false before the first login, when no client exists yet.
    bool exchangeRunning() const { return IdHTTP1 && IdHTTP1->busy(); }

    void Button1Click();
    void Label6Click();
    void ZClick();
    void RoundRect2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void buildForm();
    void FormShow();
    void FormActivate();
    void EnsureHttp();
    void ApiLoginGetHash(const QString &ACallsign, const QString &APassword);
    void loginFinished(const QString &Callsign, const WebLoginClient::Outcome &outcome);
    void showError(const QString &message);
    void openPage(const QString &url);

    ClientEngine &m_engine;
    WebLoginSettings m_settings;
    // Qt frees the client together with the dialog.
    WebLoginClient *IdHTTP1 = nullptr;
    QWidget *lytForm = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *lblError = nullptr;
    QLabel *lblInfo = nullptr;
    QLineEdit *txtCallsign = nullptr;
    QLineEdit *txtPassword = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Z = nullptr;
    QPushButton *RoundRect2 = nullptr;
};
