/*
 * Test helpers that read the executable and test-data locations from environment variables, launch
 * the client with its own environment, seed a database with SQL statements and find a free UDP
 * port.
 */
#include "TestSupport.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QUdpSocket>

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
    // The client runs from a copy inside m_dir; copying the permissions keeps the copy runnable.
    const QString copy = m_dir.filePath(QStringLiteral("Tarnel"));
    QFile::copy(tarnelExecutable(), copy);
    QFile::setPermissions(copy, QFile::permissions(tarnelExecutable()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the client run without a display, and XDG_RUNTIME_DIR points at
    // this instance's own runtime folder.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    for (const QString &entry : extraEnvironment) {
        // Each entry is split at its first '=' and replaces any system value. An entry without '='
        // gives indexOf -1, so the whole entry becomes both the name and the value.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process().setProcessEnvironment(environment);
    process().setProgram(copy);
}

void writeDatabase(const QString &path, const QStringList &statements)
{
    Database db;
    db.open(path);
    for (const QString &statement : statements)
        db.exec(statement);
    db.close();
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    // Binding port 0 lets the system choose a port, and 0 is returned when binding fails. The
    // socket closes on return, so the port is only known to be free at that moment.
    return probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress) ? probe.localPort() : 0;
}

} // namespace TestSupport
