/*
 * Starts the executable named by CORVELA_LOCALSERVER_EXE in a scratch data directory and waits for
 * its "Start the client with" line. It then parses the earlier start lines for the chosen ports,
 * the CA certificate path and the hash of each account. contacts() opens the server's
 * localserver.db in that directory directly.
 */
#include "LocalServerProcess.h"

#include <QDir>
#include <QRegularExpression>

LocalServerProcess::LocalServerProcess(const QStringList &arguments)
{
    process().setProgram(qEnvironmentVariable("CORVELA_LOCALSERVER_EXE"));
    // Port 0 lets the server pick free ports; the real ones are read back from its printed lines.
    // Caller arguments follow the fixed ones.
    m_ready = start(QStringList{QStringLiteral("--data-dir"), m_dir.path(), QStringLiteral("--live-port"),
                                QStringLiteral("0"), QStringLiteral("--dev-port"), QStringLiteral("0"),
                                QStringLiteral("--web-port"), QStringLiteral("0")} +
                    arguments) &&
              waitForOutput(QStringLiteral("Start the client with"), 30000);
    // Parsing happens only once the ready line has arrived; otherwise the ports stay 0 and the
    // paths stay empty.
    if (m_ready)
        readStartLines();
}

void LocalServerProcess::readStartLines()
{
    const QRegularExpression live(
        QStringLiteral("Live server \\(normal\\) listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression web(QStringLiteral("Web login API listening on https://127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpression ca(QStringLiteral("^CA certificate (.+)$"), QRegularExpression::MultilineOption);
    const QRegularExpression account(QStringLiteral("^Account (\\S+) hash (\\S+)$"),
                                     QRegularExpression::MultilineOption);
    // A missing line leaves an empty capture, which toUInt turns into 0.
    m_livePort = quint16(live.match(output()).captured(1).toUInt());
    m_webPort = quint16(web.match(output()).captured(1).toUInt());
    m_caPath = ca.match(output()).captured(1);
    // Every "Account <call> hash <hash>" line is recorded; a callsign seen twice keeps the last
    // hash.
    for (auto it = account.globalMatch(output()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        m_hashes.insert(match.captured(1), match.captured(2));
    }
}

QList<Database::Row> LocalServerProcess::contacts() const
{
    Database db;
    db.open(QDir(m_dir.path()).filePath(QStringLiteral("localserver.db")));
    return db.query(QStringLiteral("SELECT * FROM [contacts] ORDER BY [id]"));
}
