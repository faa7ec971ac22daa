/*
 * Reads and writes the columns of table [config] through Database. loadListener and loadSettings
 * read the port and flag columns, saveSettings writes them back with bound parameters, and the
 * placement functions read, write and zero the window geometry. Flags are stored as the texts "Y"
 * and "N", and flagIsOn and flagText convert them to and from bool. None of the UPDATE statements
 * has a WHERE clause, so each one changes every row of the table.
 */
#include "store/ConfigStore.h"

#include <QRect>

namespace ConfigStore {

namespace {
QString flagText(bool on)
{
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}
} // namespace

// The NULL test comes first, so a NULL column reads as off without being converted to text.
bool flagIsOn(const QVariant &value)
{
    return !value.isNull() && value.toString() == QStringLiteral("Y");
}

ListenerConfig loadListener(Database &db)
{
    // With no row, value(0) gives an empty Row, every column reads as an invalid QVariant, and
    // both ports come out as 0.
    const Database::Row row =
        db.query(QStringLiteral("SELECT QSOBroadcastPort, ProxyUDP, ProxyUDPPort FROM config")).value(0);
    ListenerConfig listener;
    listener.QSOBroadcastPort = row.value(QStringLiteral("QSOBroadcastPort")).toLongLong();
    // The relay port is read only when ProxyUDP is "Y"; otherwise it stays 0, the value that means
    // the relay is off.
    if (flagIsOn(row.value(QStringLiteral("ProxyUDP"))))
        listener.intProxyUDPPort = row.value(QStringLiteral("ProxyUDPPort")).toLongLong();
    return listener;
}

ClientSettings loadSettings(Database &db)
{
    ClientSettings settings;
    const QList<Database::Row> rows = db.query(
        QStringLiteral("SELECT QSOBroadcastPort, ProxyUDP, ProxyUDPPort, AlwaysOnTop FROM config LIMIT 1"));
    // Without a config row the defaults of ClientSettings are returned: both ports 1 and both
    // flags off.
    if (rows.isEmpty())
        return settings;
    const Database::Row &row = rows.first();
    settings.QSOBroadcastPort = row.value(QStringLiteral("QSOBroadcastPort")).toInt();
    settings.proxyUDP = flagIsOn(row.value(QStringLiteral("ProxyUDP")));
    settings.ProxyUDPPort = row.value(QStringLiteral("ProxyUDPPort")).toInt();
    settings.alwaysOnTop = flagIsOn(row.value(QStringLiteral("AlwaysOnTop")));
    return settings;
}

void saveSettings(Database &db, const ClientSettings &settings)
{
    // The ports are bound as integers and the flags as the texts "Y" or "N" from flagText.
    db.exec(QStringLiteral("UPDATE [config] SET QSOBroadcastPort=:QSOBP, ProxyUDP=:POUPO, "
                           "ProxyUDPPort=:PRUP, AlwaysOnTop=:AOTO"),
            {{QStringLiteral(":QSOBP"), settings.QSOBroadcastPort},
             {QStringLiteral(":POUPO"), flagText(settings.proxyUDP)},
             {QStringLiteral(":PRUP"), settings.ProxyUDPPort},
             {QStringLiteral(":AOTO"), flagText(settings.alwaysOnTop)}});
}

StoredPlacement loadPlacement(Database &db)
{
    StoredPlacement stored;
    const QList<Database::Row> rows = db.query(
        QStringLiteral("SELECT [WindowPositionX],[WindowPositionY],[WindowSizeW],[WindowSizeH],[AlwaysOnTop] "
                       "FROM [config]"));
    // Without a row the placement is all zeros and not on top.
    if (rows.isEmpty())
        return stored;
    const Database::Row &row = rows.first();
    stored.x = row.value(QStringLiteral("WindowPositionX")).toInt();
    stored.y = row.value(QStringLiteral("WindowPositionY")).toInt();
    stored.width = row.value(QStringLiteral("WindowSizeW")).toInt();
    stored.height = row.value(QStringLiteral("WindowSizeH")).toInt();
    stored.alwaysOnTop = flagIsOn(row.value(QStringLiteral("AlwaysOnTop")));
    return stored;
}

void savePlacement(Database &db, const QRect &geometry)
{
    // The four geometry integers are formatted into the statement text rather than bound as
    // parameters, so the cached-statement path of Database is not used here.
    db.exec(QStringLiteral("UPDATE [config] SET [WindowPositionX]=") + QString::number(geometry.x()) +
            QStringLiteral(",") + QStringLiteral("[WindowPositionY]=") + QString::number(geometry.y()) +
            QStringLiteral(",") + QStringLiteral("[WindowSizeW]=") + QString::number(geometry.width()) +
            QStringLiteral(",") + QStringLiteral("[WindowSizeH]=") + QString::number(geometry.height()));
}

void resetWindowPosition(Database &db)
{
    // The text built is "UPDATE [config] SET [WindowPositionX]=0 ,[WindowPositionY]=0
    // ,[WindowSizeW]=0 ,[WindowSizeH]=0". Afterwards loadPlacement reads width and height 0.
    QString SQL =
        QStringLiteral("UPDATE [config] SET") + QStringLiteral(" ") + QStringLiteral("[WindowPositionX]=0");
    for (const QString &column : {QStringLiteral("[WindowPositionY]=0"), QStringLiteral("[WindowSizeW]=0"),
                                  QStringLiteral("[WindowSizeH]=0")})
        SQL += QStringLiteral(" ") + QStringLiteral(",") + column;
    db.exec(SQL);
}

} // namespace ConfigStore
