#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

namespace TestSupport {

QString tarnelExecutable()
{
    return qEnvironmentVariable("CORVELA_TARNEL_EXE");
}

QString testDataDir()
{
    return qEnvironmentVariable("CORVELA_TEST_DATA");
}

ClientProcess::ClientProcess(const QStringList &extraEnvironment)
{
    const QString copy = m_dir.filePath(QStringLiteral("Tarnel"));
    QFile::copy(tarnelExecutable(), copy);
    QFile::setPermissions(copy, QFile::permissions(tarnelExecutable()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    for (const QString &entry : extraEnvironment) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(copy);
}

ClientProcess::~ClientProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ClientProcess::start(const QStringList &arguments)
{
    m_process.setArguments(arguments);
    m_process.start();
    m_process.waitForStarted(10000);
}

QString ClientProcess::output()
{
    m_stdout += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_stdout;
}

QString ClientProcess::errorOutput()
{
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    return m_stderr;
}

bool ClientProcess::waitForOutput(const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!output().contains(text)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return output().contains(text);
        m_process.waitForReadyRead(100);
    }
    return true;
}

bool ClientProcess::waitForExit(int timeoutMs)
{
    const bool finished = m_process.state() == QProcess::NotRunning
                          || m_process.waitForFinished(timeoutMs);
    output();
    errorOutput();
    return finished;
}

int ClientProcess::terminate(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
#ifdef Q_OS_WIN
    m_process.terminate(); // WM_CLOSE: the client only hides to the tray, so this waits in vain
#else
    ::kill(pid_t(m_process.processId()), SIGTERM);
#endif
    if (!waitForExit(timeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void writeDatabase(const QString &path, const QStringList &statements)
{
    Database db;
    db.open(path);
    for (const QString &statement : statements)
        db.exec(statement);
    db.close();
}

} // namespace TestSupport
