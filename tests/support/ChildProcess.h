#pragma once
// A program a test runs as a child process: its stdout and stderr collected as
// text, waits for a printed line, the end by SIGTERM, a kill if it outlives the test.

#include <QProcess>
#include <QString>
#include <QStringList>

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts the program set on process(); false when it did not start.
    bool start(const QStringList &arguments = {});
    // Waits until a stdout line contains `text`; false on deadline or exit.
    bool waitForOutput(const QString &text, int timeoutMs = 15000);
    bool waitForExit(int timeoutMs = 15000);
    // Sends SIGTERM and waits for the end; returns the exit code, -1 on a
    // crash, a failed start or when the process did not end in time.
    int terminate(int timeoutMs = 12000);
    QString output();
    QString errorOutput();
    QProcess &process() { return m_process; }

protected:
    // Kills a running process and waits; a subclass whose scratch files the
    // process uses calls it in its own destructor, before they are removed.
    void stop();

private:
    int exitResult() const;

    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
};
