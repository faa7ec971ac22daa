#pragma once
// Helpers shared by the tests: scratch directories, the client executable
// started as a real process, and reading a database file directly.

#include "ChildProcess.h"
#include "store/Database.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// The built client executable.
QString tarnelExecutable();
// tests/data in the source tree.
QString testDataDir();

// A copy of the client executable alone in a fresh directory, started with
// the given arguments and extra environment (offscreen, its own runtime dir
// unless given).
class ClientProcess : public ChildProcess
{
public:
    explicit ClientProcess(const QStringList &extraEnvironment = {});
    ~ClientProcess() { stop(); }

    QString directory() const { return m_dir.path(); }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("data.db")); }
    QString runtimeDirectory() const { return m_runtime.path(); }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
};

// Runs `statements` on a fresh file at `path` (a file of an older version).
void writeDatabase(const QString &path, const QStringList &statements);

// A UDP port that no socket holds on any address just now; 0 when none could be had.
quint16 freeUdpPort();

} // namespace TestSupport
