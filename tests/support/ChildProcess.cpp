/*
 * Runs the program set on process() and collects what it prints. output() and errorOutput() append
 * whatever is newly readable to m_stdout or m_stderr and return all text so far, so repeated calls
 * keep earlier text. waitForOutput polls through output(), and waitForExit drains both streams
 * once the process ends. terminate and exitResult turn the end into an exit code, or -1.
 */
#include "ChildProcess.h"

#include "WaitUntil.h"

#include <csignal>

ChildProcess::~ChildProcess()
{
    stop();
}

void ChildProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // After the kill, waits at most 5 s.
        m_process.waitForFinished(5000);
    }
}

bool ChildProcess::start(const QStringList &arguments)
{
    m_process.setArguments(arguments);
    m_process.start();
    return m_process.waitForStarted(10000);
}

QString ChildProcess::output()
{
    m_stdout += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_stdout;
}

QString ChildProcess::errorOutput()
{
    m_stderr += QString::fromUtf8(m_process.readAllStandardError());
    return m_stderr;
}

bool ChildProcess::waitForOutput(const QString &text, int timeoutMs)
{
    // The poll also stops when the process exits, so a child that dies early does not hold the
    // wait to its deadline; the text is checked again afterwards.
    TestSupport::waitUntil(
        [&] { return output().contains(text) || m_process.state() == QProcess::NotRunning; }, timeoutMs);
    return output().contains(text);
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    // A process that has already ended counts as finished without any wait.
    const bool finished = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    // Drains the remaining output so it stays readable after the exit.
    output();
    errorOutput();
    return finished;
}

int ChildProcess::terminate(int timeoutMs)
{
    // An already-ended process is reported as it stands, with no signal sent.
    if (m_process.state() == QProcess::NotRunning)
        return exitResult();
#ifdef Q_OS_WIN
    m_process.terminate(); // WM_CLOSE: the client only hides to the tray, so this waits in vain
#else
    ::kill(pid_t(m_process.processId()), SIGTERM);
#endif
    if (!waitForExit(timeoutMs))
        return -1;
    return exitResult();
}

int ChildProcess::exitResult() const
{
    // A crash or a failed start reads as -1, whatever exitCode() holds.
    if (m_process.error() == QProcess::FailedToStart || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}
