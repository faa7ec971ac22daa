/*
 * Reads and writes the settings dialog's four values in the config table, and zeroes the stored
 * window placement. The flags are kept as text, "Y" for on and "N" for off, so load and save must
 * use flagIsOn and flagText as a pair.
 */
#include "dialogs/SettingsStore.h"

namespace SettingsStore {

namespace {
QString flagText(bool on)
{
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}
} // namespace

bool flagIsOn(const QVariant &value)
{
    return !value.isNull() && value.toString() == QStringLiteral("Y");
}

ClientSettings load(Database &db)
{
    ClientSettings settings;
    const QList<Database::Row> rows = db.query(
        QStringLiteral("SELECT QSOBroadcastPort, ProxyUDP, ProxyUDPPort, AlwaysOnTop FROM config LIMIT 1"));
    // With no config row the ClientSettings defaults come back: both ports 1 and both flags off. A
    // NULL port in an existing row reads as 0.
    if (rows.isEmpty())
        return settings;
    const Database::Row &row = rows.first();
    settings.QSOBroadcastPort = row.value(QStringLiteral("QSOBroadcastPort")).toInt();
    settings.proxyUDP = flagIsOn(row.value(QStringLiteral("ProxyUDP")));
    settings.ProxyUDPPort = row.value(QStringLiteral("ProxyUDPPort")).toInt();
    settings.alwaysOnTop = flagIsOn(row.value(QStringLiteral("AlwaysOnTop")));
    return settings;
}

void save(Database &db, const ClientSettings &settings)
{
    // There is no WHERE clause, so every row of config is updated.
    db.exec(QStringLiteral("UPDATE [config] SET QSOBroadcastPort=:QSOBP, ProxyUDP=:POUPO, "
                           "ProxyUDPPort=:PRUP, AlwaysOnTop=:AOTO"),
            {{QStringLiteral(":QSOBP"), settings.QSOBroadcastPort},
             {QStringLiteral(":POUPO"), flagText(settings.proxyUDP)},
             {QStringLiteral(":PRUP"), settings.ProxyUDPPort},
             {QStringLiteral(":AOTO"), flagText(settings.alwaysOnTop)}});
}

void resetWindowPosition(Database &db)
{
    // The result is "UPDATE [config] SET [WindowPositionX]=0 ,[WindowPositionY]=0 ,[WindowSizeW]=0
    // ,[WindowSizeH]=0". With x and y both 0, WindowPlacement::resolve treats the position as
    // unset and centres the default size.
    QString SQL = QStringLiteral("UPDATE [config] SET") + QStringLiteral(" ") + QStringLiteral("[WindowPositionX]=0");
    for (const QString &column : {QStringLiteral("[WindowPositionY]=0"), QStringLiteral("[WindowSizeW]=0"),
                                  QStringLiteral("[WindowSizeH]=0")})
        SQL += QStringLiteral(" ") + QStringLiteral(",") + column;
    db.exec(SQL);
}

} // namespace SettingsStore
