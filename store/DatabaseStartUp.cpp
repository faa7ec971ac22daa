/*
 * Brings data.db to the current schema at start-up. run() first notes whether the file must be set
 * up, then opens it and creates the version-1 tables when needed. It then reads the stored
 * version, walks the upgrade ladder and writes back the version reached, and last adds the indexes
 * and the received table. Each step reports through the Report callback. A failed open or table
 * creation is reported as a headline, then the message between two "---" lines, and start-up goes
 * on; other failures leave run() as DatabaseError.
 */
#include "store/DatabaseStartUp.h"

#include "store/ContactStore.h"
#include "store/DataLocation.h"
#include "store/ReceivedStore.h"

#include <QFileInfo>
#include <QStringList>

namespace DatabaseStartUp {

namespace {

void reportError(const Report &report, const QString &headline, const QString &message)
{
    report(headline);
    report(QStringLiteral("---"));
    report(message);
    report(QStringLiteral("---"));
}

// Joins the lines of a multi-line statement with line breaks and adds one more at the end, so the
// statement keeps the layout it is written in.
QString lines(const QStringList &tslSQL)
{
    return tslSQL.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Builds the schema at version 1, and the ladder then takes it the rest of the way, so a new file
// is also reported as upgraded to version 5. The ladder's UPDATE statements later fill the single
// config row inserted here.
void createTables(Database &db)
{
    db.exec(QStringLiteral("CREATE TABLE [version] ([number] INTEGER);"));
    db.exec(QStringLiteral("REPLACE INTO version ([number]) VALUES (1);"));
    db.exec(lines({QStringLiteral("CREATE TABLE [logs] ("), QStringLiteral("  [id] INTEGER,"),
                   QStringLiteral("  [contest] TEXT,"), QStringLiteral("  [datetime] TEXT,"),
                   QStringLiteral("  [from] TEXT,"), QStringLiteral("  [to] TEXT,"),
                   QStringLiteral("  [frequency] TEXT,"), QStringLiteral("  [mode] TEXT,"),
                   QStringLiteral("  [RSTRecv] TEXT,"), QStringLiteral("  [RSTSent] TEXT,"),
                   QStringLiteral("  [EXCRecv] TEXT,"), QStringLiteral("  [EXCSent] TEXT,"),
                   QStringLiteral("  PRIMARY KEY ([id])"), QStringLiteral(");")}));
    db.exec(lines({QStringLiteral("CREATE TABLE [profiles] ("), QStringLiteral("  [callsign] TEXT,"),
                   QStringLiteral("  [hash] TEXT,"), QStringLiteral("  PRIMARY KEY ([callsign])"),
                   QStringLiteral(");")}));
    db.exec(QStringLiteral("CREATE TABLE [config] ([QSOBroadcastPort] INTEGER);"));
    db.exec(QStringLiteral("INSERT INTO config ([QSOBroadcastPort]) VALUES (12060);"));
}

struct Step
{
    // The version this step upgrades from; running its statements in order raises the version by
    // one.
    int from;
    QStringList statements;
};

const QList<Step> &ladder()
{
    // Built once, on first use. "N" is a text literal in double quotes, which the connection's
    // settings accept.
    static const QList<Step> steps = {
        {1,
         {QStringLiteral("ALTER TABLE [config] ADD [ProxyUDP] TEXT"),
          QStringLiteral("ALTER TABLE [config] ADD [ProxyUDPPort] INTEGER"),
          QStringLiteral("UPDATE [config] SET [ProxyUDP] = \"N\""),
          QStringLiteral("UPDATE [config] SET [ProxyUDPPort] = 12061")}},
        {2, {QStringLiteral("ALTER TABLE [profiles] ADD [password] TEXT")}},
        {3,
         {QStringLiteral("ALTER TABLE [config] ADD [WindowPositionX] INTEGER"),
          QStringLiteral("ALTER TABLE [config] ADD [WindowPositionY] INTEGER"),
          QStringLiteral("ALTER TABLE [config] ADD [WindowSizeW] INTEGER"),
          QStringLiteral("ALTER TABLE [config] ADD [WindowSizeH] INTEGER")}},
        {4,
         {QStringLiteral("ALTER TABLE [logs] ADD [operator] TEXT"),
          QStringLiteral("ALTER TABLE [logs] ADD [grid] TEXT"),
          QStringLiteral("ALTER TABLE [config] ADD [AlwaysOnTop] TEXT")}},
    };
    return steps;
}

// NULL reads as 0; a value that is no whole number cannot be read as the
// version, and start-up ends before anything is written.
int versionNumber(const QVariant &number)
{
    if (number.isNull())
        return 0;
    bool ok = false;
    int version = 0;
    // A REAL such as 4.0 reads as 4, but 4.5 fails the round trip and is refused. Text is trimmed
    // first, so " 4 " reads as 4 and "abc" is refused.
    if (number.typeId() == QMetaType::Double) {
        version = int(number.toDouble());
        ok = version == number.toDouble();
    } else {
        version = number.toString().trimmed().toInt(&ok);
    }
    if (!ok)
        throw DatabaseError(
            QStringLiteral("The version number \"%1\" of data.db is not an integer").arg(number.toString()));
    return version;
}

} // namespace

int upgrade(Database &db, int version)
{
    // Steps are checked in ladder order, and each applied step raises the version to the next
    // step's from. So version 3 runs step 3 and then step 4 and returns 5, while a version no step
    // starts from, such as 0 or 5, runs nothing and comes back unchanged.
    for (const Step &step : ladder()) {
        if (version != step.from)
            continue;
        for (const QString &statement : step.statements)
            db.exec(statement);
        ++version;
    }
    return version;
}

void run(Database &db, const QString &path, const Report &report)
{
    // An empty file holds nothing (a first start on a full disk leaves one):
    // it is set up like a missing one.
    const QFileInfo file(path);
    // Taken before open(), because open() creates a missing file and would hide that it had to be
    // set up.
    const bool bolNecessaryCreateDb = !file.exists() || (file.isFile() && file.size() == 0);
    for (const QString &line : DataLocation::keepPrivate(path, DataLocation::usesUserDataFolder()))
        report(line);

    try {
        db.open(path);
        report(QStringLiteral("Local database connection established"));
    } catch (const DatabaseError &error) {
        reportError(report, QStringLiteral("Exception raised when connect data.db"), error.message());
    }

    if (bolNecessaryCreateDb) {
        try {
            createTables(db);
            report(QStringLiteral("Tables successfully created"));
        } catch (const DatabaseError &error) {
            reportError(report, QStringLiteral("Exception raised when create tables"), error.message());
        }
    }

    int intDbVersion = 0;
    const QList<Database::Row> rows = db.query(QStringLiteral("SELECT [number] FROM [version] LIMIT 1"));
    if (!rows.isEmpty())
        intDbVersion = versionNumber(rows.first().value(QStringLiteral("number")));

    const int before = intDbVersion;
    intDbVersion = upgrade(db, intDbVersion);
    const bool bolUpgraded = intDbVersion != before;

    db.exec(QStringLiteral("UPDATE [version] SET [number]=") + QString::number(intDbVersion));
    if (bolUpgraded)
        report(QStringLiteral("Database successfully upgraded to version ") + QString::number(intDbVersion));
    ContactStore::createIndexes(db);
    ReceivedStore::createTable(db);
}

} // namespace DatabaseStartUp
