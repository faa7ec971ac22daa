/*
 * Starts the local server executable named by an environment variable, in a scratch data directory
 * with every port set to 0. It then waits for the start banner and reads the chosen ports, the CA
 * certificate path and the account hashes from captured standard output. Each call to output()
 * appends newly printed bytes to m_output, so waitForOutput and readStartLines see everything
 * printed so far. contacts() reads the server's database file directly, and terminate() asks for a
 * clean exit and reports its code.
 */
#include "LocalServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

#include <csignal>

LocalServerProcess::LocalServerProcess(const QStringList &arguments)
{
    m_process.setProgram(qEnvironmentVariable("CORVELA_LOCALSERVER_EXE"));
    // Port 0 leaves each choice to the server, so the real live and web ports are known only from
    // what it prints, which readStartLines parses.
    m_process.setArguments(QStringList{QStringLiteral("--data-dir"), m_dir.path(),
                                       QStringLiteral("--live-port"), QStringLiteral("0"),
                                       QStringLiteral("--dev-port"), QStringLiteral("0"),
                                       QStringLiteral("--web-port"), QStringLiteral("0")} +
                           arguments);
    m_process.start();
    // Ready only if the process started within 10 s and printed the banner within 30 s; otherwise
    // the ports and hashes stay empty or 0.
    m_ready =
        m_process.waitForStarted(10000) && waitForOutput(QStringLiteral("Start the client with"), 30000);
    if (m_ready)
        readStartLines();
}

LocalServerProcess::~LocalServerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void LocalServerProcess::readStartLines()
{
    const QRegularExpression live(
        QStringLiteral("Live server \\(normal\\) listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression web(QStringLiteral("Web login API listening on https://127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression ca(QStringLiteral("^CA certificate (.+)$"), QRegularExpression::MultilineOption);
    const QRegularExpression account(QStringLiteral("^Account (\\S+) hash (\\S+)$"),
                                     QRegularExpression::MultilineOption);
    // A missing line leaves captured(1) empty, so toUInt gives 0 and the port reads as 0.
    m_livePort = quint16(live.match(m_output).captured(1).toUInt());
    m_webPort = quint16(web.match(m_output).captured(1).toUInt());
    m_caPath = ca.match(m_output).captured(1);
    // Each "Account <callsign> hash <hash>" line adds one entry; QMap::insert makes a repeated
    // callsign keep its last hash.
    for (auto it = account.globalMatch(m_output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        m_hashes.insert(match.captured(1), match.captured(2));
    }
}

QString LocalServerProcess::output()
{
    // Appends only bytes not read before, so calling this often never drops earlier output.
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_output;
}

bool LocalServerProcess::waitForOutput(const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!output().contains(text)) {
        // On deadline or exit it checks once more, so text that arrived with the last read still
        // counts.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return output().contains(text);
        m_process.waitForReadyRead(50);
    }
    return true;
}

QList<Database::Row> LocalServerProcess::contacts() const
{
    // Opens the server's file afresh on every call, so the rows reflect what it has written up to
    // now.
    Database db;
    db.open(QDir(m_dir.path()).filePath(QStringLiteral("localserver.db")));
    return db.query(QStringLiteral("SELECT * FROM [contacts] ORDER BY [id]"));
}

int LocalServerProcess::terminate()
{
    if (m_process.state() == QProcess::NotRunning || m_process.processId() <= 0)
        return -1;
#ifdef Q_OS_WIN
    m_process.terminate();
#else
    ::kill(pid_t(m_process.processId()), SIGTERM);
#endif
    // A kill, a crash or a wait past 10 s all give -1; only a normal exit returns its code.
    if (!m_process.waitForFinished(10000) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}
