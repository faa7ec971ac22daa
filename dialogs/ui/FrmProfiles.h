#pragma once
// The profiles dialog: lists the callsign logins (refused ones marked), adds
// one through the login dialog and removes one after a confirmation.

#include <QDialog>

class ClientEngine;
class QListWidget;
class QPushButton;
class TfrmLogin;

class TfrmProfiles : public QDialog
{
    Q_OBJECT

public:
    TfrmProfiles(ClientEngine &engine, TfrmLogin &frmLogin, QWidget *parent = nullptr);

    void ListProfiles();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    ClientEngine &m_engine;
    TfrmLogin &m_frmLogin;
    QListWidget *lstProfiles = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
};
