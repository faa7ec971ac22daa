#pragma once
// The local server executable started by a test on free loopback ports, in a
// scratch data directory, with what it printed at start read back.

#include "ChildProcess.h"
#include "store/Database.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

class LocalServerProcess : public ChildProcess
{
public:
    // Starts the server with `arguments` added; ready() says whether it came up.
    explicit LocalServerProcess(const QStringList &arguments);
    ~LocalServerProcess() { stop(); }

    bool ready() const { return m_ready; }
    quint16 livePort() const { return m_livePort; }
    quint16 webPort() const { return m_webPort; }
    QString caPath() const { return m_caPath; }
    QString hashOf(const QString &callsign) const { return m_hashes.value(callsign); }

    // The contacts the server stored, oldest first.
    QList<Database::Row> contacts() const;

private:
    void readStartLines();

    QTemporaryDir m_dir;
    bool m_ready = false;
    quint16 m_livePort = 0;
    quint16 m_webPort = 0;
    QString m_caPath;
    QMap<QString, QString> m_hashes;
};
