#pragma once
// The settings dialog: broadcast port, relay, always on top and start with the
// desktop session; saving rebinds the listener. Also resets the main window's placement.

#include "store/ConfigStore.h"

#include <QDialog>

class ClientEngine;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TfrmMain;

class TfrmSettings : public QDialog
{
    Q_OBJECT

public:
    static constexpr int LowestPort = 1;
    static constexpr int HighestPort = 99999;

    TfrmSettings(ClientEngine &engine, TfrmMain &frmMain, QWidget *parent = nullptr);

    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void chkProxyUDPChange();
    ClientSettings controlValues() const;
    bool rebindListener();

    ClientEngine &m_engine;
    TfrmMain &m_frmMain;
    QSpinBox *txtBroadcastPort = nullptr;
    QCheckBox *chkProxyUDP = nullptr;
    QLabel *lblProxyUDPPort = nullptr;
    QSpinBox *txtProxyUDPPort = nullptr;
    QCheckBox *chkAlwaysOnTop = nullptr;
    QCheckBox *chkStartsWithWindows = nullptr;
};
