// corvela-localserver: the live server and the web login API on 127.0.0.1,
// for trying the client without the real services.

#include "Console.h"
#include "LiveServer.h"
#include "ServerOptions.h"
#include "ServerStore.h"
#include "TlsFiles.h"
#include "WebServer.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Opens one more listening port on the same live server. It prints the port actually taken, or on
// failure the asked port, the role and the reason.
bool listenLive(LiveServer *live, quint16 port, const QString &role)
{
    quint16 bound = 0;
    QString error;
    if (!live->listen(port, &bound, &error)) {
        Console::printError(
            QStringLiteral("Cannot listen on 127.0.0.1:%1 (%2): %3").arg(port).arg(role, error));
        return false;
    }
    Console::printLine(QStringLiteral("Live server (%1) listening on 127.0.0.1:%2").arg(role).arg(bound));
    return true;
}

// Saves every account given on the command line, then prints each stored account with its hash, so
// accounts from earlier runs are listed too. Any DatabaseError stops the loop and makes the start
// fail.
bool saveAccounts(ServerStore *store, const QList<AccountLogin> &accounts)
{
    try {
        for (const AccountLogin &account : accounts)
            store->saveAccount(account);
        const QMap<QString, QString> known = store->accounts();
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            Console::printLine(QStringLiteral("Account %1 hash %2").arg(it.key(), it.value()));
        if (known.isEmpty())
            Console::printLine(QStringLiteral("No accounts: add one with --account CALL:PASSWORD"));
        return true;
    } catch (const DatabaseError &error) {
        Console::printError(QStringLiteral("Cannot store the accounts: ") + error.message());
        return false;
    }
}

// Sets up in a fixed order: data directory, database, TLS files in the data directory, accounts,
// then the two live ports and the web port. Each failure prints a reason and returns 1 before the
// event loop starts.
int run(const ServerOptions &options)
{
    if (!QDir().mkpath(options.dataDir)) {
        Console::printError(QStringLiteral("Cannot create the data directory ") + options.dataDir);
        return 1;
    }
    ServerStore store;
    try {
        store.open(options.databasePath);
    } catch (const DatabaseError &error) {
        Console::printError(QStringLiteral("Cannot open %1: %2").arg(options.databasePath, error.message()));
        return 1;
    }
    Console::printLine(QStringLiteral("Database %1").arg(options.databasePath));
    TlsFiles tls(options.dataDir);
    QString error;
    if (!tls.prepare(&error)) {
        Console::printError(error);
        return 1;
    }
    if (!saveAccounts(&store, options.accounts))
        return 1;

    // The live server gets the same store as the web server, so a hash given out by the web login
    // is one the live server knows.
    LiveServer live(&store, options.faults);
    WebServer web(&store, tls.serverConfiguration());
    quint16 webPort = 0;
    // The normal port is tried first; if it fails, the developer port is not opened.
    if (!listenLive(&live, options.livePort, QStringLiteral("normal")) ||
        !listenLive(&live, options.developerPort, QStringLiteral("developer mode")))
        return 1;
    if (!web.listen(options.webPort, &webPort, &error)) {
        Console::printError(QStringLiteral("Cannot listen on 127.0.0.1:%1 (web login API): %2")
                                .arg(options.webPort)
                                .arg(error));
        return 1;
    }
    Console::printLine(QStringLiteral("Web login API listening on https://127.0.0.1:%1").arg(webPort));
    Console::printLine(QStringLiteral("CA certificate %1").arg(tls.caCertificatePath()));
    // Tells the user which CA file the client must trust for the web login API's certificate.
    Console::printLine(
        QStringLiteral("Start the client with CORVELA_CA_FILE=%1").arg(tls.caCertificatePath()));

    // A termination signal quits the event loop, so exec returns and "Stopped" is printed.
    if (!Platform::installTerminationHandler(
            qApp, [] { QCoreApplication::quit(); }, &error)) {
        Console::printError(error);
        return 1;
    }
    const int code = QCoreApplication::exec();
    Console::printLine(QStringLiteral("Stopped"));
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvela-localserver"));
    ServerOptions options;
    QString message;
    // Exits with 0 after help, 2 for bad options, and otherwise with the server's own code.
    switch (parseServerOptions(QCoreApplication::arguments(), &options, &message)) {
    case OptionsResult::ShowHelp:
        Console::printLine(message);
        return 0;
    case OptionsResult::Invalid:
        Console::printError(message);
        return 2;
    case OptionsResult::Run:
        break;
    }
    return run(options);
}
