#pragma once
// The application object: an exception that escapes an event handler reaches
// the default error report and the program goes on; every quit request and the
// end of the desktop session take the client's one quit path.

#include <QApplication>

class CorvelaApplication : public QApplication
{
public:
    CorvelaApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

protected:
    bool event(QEvent *event) override;
};
