#pragma once
// Helpers shared by the tests: scratch directories, the client executable
// started as a real process, and reading a database file directly.

#include "store/Database.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace TestSupport {

// The built client executable.
QString tarnelExecutable();
// tests/data in the source tree.
QString testDataDir();

// A copy of the client executable alone in a fresh directory, started with
// the given arguments and extra environment (offscreen, its own runtime dir
// unless given). stdout and stderr are collected.
class ClientProcess
{
public:
    explicit ClientProcess(const QStringList &extraEnvironment = {});
    ~ClientProcess();

    QString directory() const { return m_dir.path(); }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("data.db")); }
    QString runtimeDirectory() const { return m_runtime.path(); }

    void start(const QStringList &arguments = {});
    // Waits until a stdout line contains `text`; false on deadline or exit.
    bool waitForOutput(const QString &text, int timeoutMs = 15000);
    // Sends SIGTERM and waits for the end; returns the exit code, -1 on a
    // crash or when the process did not end in time.
    int terminate(int timeoutMs = 12000);
    bool waitForExit(int timeoutMs = 15000);
    QString output();
    QString errorOutput();
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
};

// Runs `statements` on a fresh file at `path` (a file of an older version).
void writeDatabase(const QString &path, const QStringList &statements);

} // namespace TestSupport
