/*
 * Parses the local server's command line into ServerOptions. parseServerOptions declares the
 * options and rejects positional arguments. It resolves the data directory and database path to
 * absolute paths, then fills in ports, faults and accounts, stopping at the first bad value with a
 * message for the operator. Accounts given with --account come first, followed by those of the
 * accounts file in file order. Fault options that are not given keep the defaults of LiveFaults.
 */
#include "ServerOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Accepts any whole number of at least `minimum` and leaves `value` untouched on failure. For
// example, "0" fails with minimum 1, and "-3" fails with minimum 0.
bool parseCount(const QString &text, int minimum, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < minimum)
        return false;
    *value = number;
    return true;
}

bool parsePort(const QCommandLineParser &parser, const QString &name, quint16 *port, QString *message)
{
    // An unset port keeps the default already stored in ServerOptions.
    if (!parser.isSet(name))
        return true;
    int number = 0;
    // The range is checked before the narrowing cast, so 70000 is refused rather than wrapping to
    // 4464.
    if (!parseCount(parser.value(name), 0, &number) || number > 65535) {
        *message = QStringLiteral("--%1 needs a port from 0 to 65535").arg(name);
        return false;
    }
    *port = quint16(number);
    return true;
}

bool readAccountsFile(const QString &path, QList<AccountLogin> *accounts, QString *message)
{
    QFile file(path);
    // Text mode turns CRLF into LF, so removing '\n' leaves each line without its end.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *message = QStringLiteral("Cannot read the accounts file %1: %2").arg(path, file.errorString());
        return false;
    }
    // Blank and comment lines are counted too, so the message gives the line number as it stands
    // in the file.
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n'));
        // A line is skipped when it is blank or its first non-blank character is '#'.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        AccountLogin account;
        if (!parseAccountLogin(line, &account)) {
            *message = QStringLiteral("%1:%2: expected CALL:PASSWORD").arg(path).arg(lineNumber);
            return false;
        }
        // Appended after any --account entries already in the list.
        accounts->append(account);
    }
    return true;
}

bool parseRefuseEvery(const QString &text, LiveFaults *faults)
{
    // With no colon, left(-1) is the whole text. For example, "3" gives 3 with the default code,
    // "3:BUSY" gives 3 and BUSY, and "3:" fails because its code is empty.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (!parseCount(text.left(colon), 1, &faults->refuseEvery))
        return false;
    if (colon >= 0) {
        faults->refuseCode = text.mid(colon + 1);
        return !faults->refuseCode.isEmpty();
    }
    return true;
}

bool parseRefuseCall(const QString &text, LiveFaults *faults)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // left(-1) keeps the whole text, so "W1AW" refuses W1AW with the default code. "W1AW:" fails
    // because it empties the code, and ":X" fails because the callsign is empty.
    faults->refuseCall = text.left(colon).trimmed();
    if (colon >= 0)
        faults->refuseCallCode = text.mid(colon + 1);
    return !faults->refuseCall.isEmpty() && !faults->refuseCallCode.isEmpty();
}

bool parseFaults(const QCommandLineParser &parser, LiveFaults *faults, QString *message)
{
    // Each fault option is checked only when given, in this order, and the first bad one ends
    // parsing.
    if (parser.isSet(QStringLiteral("refuse-every")) &&
        !parseRefuseEvery(parser.value(QStringLiteral("refuse-every")), faults)) {
        *message = QStringLiteral("--refuse-every needs N or N:CODE with N of 1 or more");
        return false;
    }
    if (parser.isSet(QStringLiteral("refuse-call")) &&
        !parseRefuseCall(parser.value(QStringLiteral("refuse-call")), faults)) {
        *message = QStringLiteral("--refuse-call needs CALL or CALL:CODE");
        return false;
    }
    if (parser.isSet(QStringLiteral("close-after")) &&
        !parseCount(parser.value(QStringLiteral("close-after")), 1, &faults->closeAfter)) {
        *message = QStringLiteral("--close-after needs a count of 1 or more");
        return false;
    }
    if (parser.isSet(QStringLiteral("delay-ms")) &&
        !parseCount(parser.value(QStringLiteral("delay-ms")), 0, &faults->delayMs)) {
        *message = QStringLiteral("--delay-ms needs a number of milliseconds");
        return false;
    }
    // A flag with no value, false unless given.
    faults->authFailedOnce = parser.isSet(QStringLiteral("auth-failed-once"));
    return true;
}

void describeOptions(QCommandLineParser *parser)
{
    parser->setApplicationDescription(QStringLiteral(
        "Plays the live server (JSON lines over TCP) and the web login API (HTTPS) on 127.0.0.1.\n"
        "Port 0 picks a free port; the port taken is printed."));
    parser->addHelpOption();
    // Entries without a value name, such as auth-failed-once, are flags; every other entry takes a
    // value.
    parser->addOptions({
        {QStringLiteral("data-dir"),
         QStringLiteral("Directory of the database and the certificates (default: current directory)."),
         QStringLiteral("dir")},
        {QStringLiteral("database"), QStringLiteral("Database file (default: <data-dir>/localserver.db)."),
         QStringLiteral("file")},
        {QStringLiteral("live-port"), QStringLiteral("Live server port (default 8008)."),
         QStringLiteral("port")},
        {QStringLiteral("dev-port"), QStringLiteral("Live server port of developer mode (default 5432)."),
         QStringLiteral("port")},
        {QStringLiteral("web-port"), QStringLiteral("HTTPS port of the web login API (default 8443)."),
         QStringLiteral("port")},
        {QStringLiteral("account"), QStringLiteral("An account as CALL:PASSWORD; may be repeated."),
         QStringLiteral("CALL:PASSWORD")},
        {QStringLiteral("accounts-file"),
         QStringLiteral("A file of CALL:PASSWORD lines ('#' starts a comment line)."),
         QStringLiteral("file")},
        {QStringLiteral("refuse-every"),
         QStringLiteral("Refuse every Nth contact received, with CODE (default REFUSED)."),
         QStringLiteral("N[:CODE]")},
        {QStringLiteral("refuse-call"),
         QStringLiteral(
             "Refuse every contact with this worked callsign, each time, with CODE (default REFUSED)."),
         QStringLiteral("CALL[:CODE]")},
        {QStringLiteral("close-after"),
         QStringLiteral("Close a connection after answering N contacts on it."), QStringLiteral("N")},
        {QStringLiteral("delay-ms"), QStringLiteral("Delay every live server reply."), QStringLiteral("ms")},
        {QStringLiteral("auth-failed-once"), QStringLiteral("Answer the next login with AUTH_FAILED, once.")},
    });
}

} // namespace

// Only the first colon splits the text, so the password may itself contain colons. For example, "
// k1abc :a:b" gives K1ABC and "a:b".
bool parseAccountLogin(const QString &text, AccountLogin *account)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    account->callsign = text.left(colon).trimmed().toUpper();
    account->password = text.mid(colon + 1);
    return !account->callsign.isEmpty() && !account->password.isEmpty();
}

OptionsResult parseServerOptions(const QStringList &arguments, ServerOptions *options, QString *message)
{
    QCommandLineParser parser;
    describeOptions(&parser);
    // Unknown options and missing values fail here with the parser's own text.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return OptionsResult::Invalid;
    }
    // Help is checked before any value is read, so --help alongside bad values still shows help.
    if (parser.isSet(QStringLiteral("help"))) {
        *message = parser.helpText();
        return OptionsResult::ShowHelp;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().first();
        return OptionsResult::Invalid;
    }
    // A relative data directory is taken from the current directory. --database is resolved on its
    // own, not inside the data directory.
    options->dataDir =
        QDir(parser.isSet(QStringLiteral("data-dir")) ? parser.value(QStringLiteral("data-dir"))
                                                      : QDir::currentPath())
            .absolutePath();
    options->databasePath = parser.isSet(QStringLiteral("database"))
                                ? QFileInfo(parser.value(QStringLiteral("database"))).absoluteFilePath()
                                : QDir(options->dataDir).filePath(QStringLiteral("localserver.db"));
    // Evaluation stops at the first bad port or fault, which leaves its message. Values parsed
    // before it stay in options.
    if (!parsePort(parser, QStringLiteral("live-port"), &options->livePort, message) ||
        !parsePort(parser, QStringLiteral("dev-port"), &options->developerPort, message) ||
        !parsePort(parser, QStringLiteral("web-port"), &options->webPort, message) ||
        !parseFaults(parser, &options->faults, message))
        return OptionsResult::Invalid;
    // Every --account value is read in the order given, and one bad value makes the whole command
    // line invalid.
    for (const QString &text : parser.values(QStringLiteral("account"))) {
        AccountLogin account;
        if (!parseAccountLogin(text, &account)) {
            *message = QStringLiteral("--account needs CALL:PASSWORD, got: ") + text;
            return OptionsResult::Invalid;
        }
        options->accounts.append(account);
    }
    if (parser.isSet(QStringLiteral("accounts-file")) &&
        !readAccountsFile(parser.value(QStringLiteral("accounts-file")), &options->accounts, message))
        return OptionsResult::Invalid;
    return OptionsResult::Run;
}
