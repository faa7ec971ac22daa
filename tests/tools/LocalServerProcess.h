#pragma once
// The local server executable started by a test on free loopback ports, in a
// scratch data directory, with what it printed at start read back.

#include "store/Database.h"

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class LocalServerProcess
{
public:
    // Starts the server with `arguments` added; ready() says whether it came up.
    explicit LocalServerProcess(const QStringList &arguments);
    ~LocalServerProcess();

    bool ready() const { return m_ready; }
    quint16 livePort() const { return m_livePort; }
    quint16 webPort() const { return m_webPort; }
    QString caPath() const { return m_caPath; }
    QString hashOf(const QString &callsign) const { return m_hashes.value(callsign); }

    // Waits until a stdout line contains `text`; false on deadline or exit.
    bool waitForOutput(const QString &text, int timeoutMs = 10000);
    QString output();
    // The contacts the server stored, oldest first.
    QList<Database::Row> contacts() const;
    // Sends SIGTERM; the exit code, or -1 on a crash or a hang.
    int terminate();

private:
    void readStartLines();

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    bool m_ready = false;
    quint16 m_livePort = 0;
    quint16 m_webPort = 0;
    QString m_caPath;
    QMap<QString, QString> m_hashes;
};
