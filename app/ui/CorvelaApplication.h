#pragma once
// The application object: an exception that escapes an event handler reaches
// the default error report and the program goes on.

#include <QApplication>

class CorvelaApplication : public QApplication
{
public:
    CorvelaApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
