/*
 * Builds the scratch data.db through the program's own start-up routine so that it has the current
 * schema. Tests then use direct SQL helpers to seed profiles and contacts and to check what
 * remains. options() points both the normal and the development port at the fake server, so either
 * mode reaches it.
 */
#include "UploadFixture.h"

#include "store/DatabaseStartUp.h"

UploadFixture::UploadFixture()
{
    // An empty callback ignores any messages from start-up.
    DatabaseStartUp::run(m_db, databasePath(), [](const QString &) {});
}

LiveServerOptions UploadFixture::options() const
{
    LiveServerOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = server.port();
    options.devModePort = server.port();
    options.connectTimeoutMs = 2000;
    // A short read time-out lets tests with unanswered requests finish quickly.
    options.readTimeoutMs = 400;
    options.contactPauseMs = 0;
    return options;
}

void UploadFixture::addProfile(const QString &callsign, const QVariant &hash)
{
    // REPLACE overwrites an existing row for the callsign, so a second call changes its hash.
    m_db.exec(QStringLiteral("REPLACE INTO [profiles] ([callsign],[hash]) VALUES (:CALLSIGN,:HASH)"),
              {{QStringLiteral(":CALLSIGN"), callsign}, {QStringLiteral(":HASH"), hash}});
}

QVariant UploadFixture::hashOf(const QString &callsign)
{
    const auto rows = m_db.query(QStringLiteral("SELECT [hash] FROM [profiles] WHERE [callsign]=:CALLSIGN"),
                                 {{QStringLiteral(":CALLSIGN"), callsign}});
    // A marker string separates a missing profile from one stored with a null hash.
    return rows.isEmpty() ? QVariant(QStringLiteral("<no profile>"))
                          : rows.first().value(QStringLiteral("hash"));
}

void UploadFixture::addContacts(const QString &from, int count, int first)
{
    // One transaction around the whole batch keeps many inserts from each committing separately.
    m_db.exec(QStringLiteral("BEGIN"));
    for (int i = first; i < first + count; ++i) {
        m_db.exec(
            QStringLiteral("INSERT INTO [logs] ([contest],[datetime],[from],[to],[frequency],[mode],"
                           "[RSTSent],[EXCSent]) VALUES ('TEST',:DT,:FROM,:TO,'14025','CW','599','001')"),
            {{QStringLiteral(":DT"), QString::number(i)},
             {QStringLiteral(":FROM"), from},
             {QStringLiteral(":TO"), QStringLiteral("W%1").arg(i)}});
    }
    m_db.exec(QStringLiteral("COMMIT"));
}

int UploadFixture::contactCount(const QString &from)
{
    // A null `from` counts every contact; an empty but non-null string matches only rows whose
    // from is empty.
    if (from.isNull())
        return int(m_db.query(QStringLiteral("SELECT [id] FROM [logs]")).size());
    return int(m_db.query(QStringLiteral("SELECT [id] FROM [logs] WHERE [from]=:FROM"),
                          {{QStringLiteral(":FROM"), from}})
                   .size());
}

QStringList UploadFixture::storedDatetimes(const QString &from)
{
    QStringList result;
    const auto rows =
        m_db.query(QStringLiteral("SELECT [datetime] FROM [logs] WHERE [from]=:FROM ORDER BY [id]"),
                   {{QStringLiteral(":FROM"), from}});
    for (const auto &row : rows)
        result.append(row.value(QStringLiteral("datetime")).toString());
    return result;
}
