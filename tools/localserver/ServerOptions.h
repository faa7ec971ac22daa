#pragma once
// The local server's command line: where its files live, the ports it listens
// on, the accounts it knows and the faults it plays on purpose.

#include <QList>
#include <QString>
#include <QStringList>

struct AccountLogin
{
    QString callsign;
    QString password;
};

// Faults of the live server, all off by default.
struct LiveFaults
{
    int refuseEvery = 0; // refuse every Nth contact received
    QString refuseCode = QStringLiteral("REFUSED");
    QString refuseCall; // refuse every contact with this worked callsign (blanks around ignored), each time
    QString refuseCallCode = QStringLiteral("REFUSED");
    int closeAfter = 0;          // close a connection after N contacts
    int delayMs = 0;             // wait this long before every reply
    bool authFailedOnce = false; // the next login fails with AUTH_FAILED
};

struct ServerOptions
{
    QString dataDir;
    QString databasePath;
    quint16 livePort = 8008;
    quint16 developerPort = 5432;
    quint16 webPort = 8443;
    QList<AccountLogin> accounts;
    LiveFaults faults;
};

enum class OptionsResult { Run, ShowHelp, Invalid };

// Reads `arguments` (program name first) into `options`; a reason for the
// operator goes to `message` for ShowHelp (the help text) and Invalid.
OptionsResult parseServerOptions(const QStringList &arguments, ServerOptions *options, QString *message);

// "CALL:PASSWORD": the callsign is trimmed and upper-cased, the password kept
// as written. False when either part is empty or the colon is missing.
bool parseAccountLogin(const QString &text, AccountLogin *account);
