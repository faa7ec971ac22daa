/*
 * Keeps the local server's accounts and received contacts in a database. open must run first: it
 * creates the tables, stores a random secret once and loads it, and hashOf mixes that secret into
 * every account hash. saveAccount stores a hash for a callsign, callsignForHash and hashForLogin
 * look accounts up by hash, and storeContact writes one row per contact with a column for each
 * name in contactFields.
 */
#include "ServerStore.h"

#include "ServerOptions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

namespace {

// Fills 32 random bytes as eight 32-bit words and returns them as 64 hex characters.
QString newSecret()
{
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

const QStringList &ServerStore::contactFields()
{
    // This list drives both the contacts table's columns and the insert, so any name added here
    // must exist as a column of the table.
    static const QStringList fields = {
        QStringLiteral("from"),    QStringLiteral("to"),        QStringLiteral("datetime"),
        QStringLiteral("mode"),    QStringLiteral("frequency"), QStringLiteral("RSTRecv"),
        QStringLiteral("EXCRecv"), QStringLiteral("RSTSent"),   QStringLiteral("EXCSent"),
        QStringLiteral("grid"),    QStringLiteral("operator")};
    return fields;
}

void ServerStore::open(const QString &path)
{
    m_db.open(path);
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS [server_settings] ("
                             "[name] TEXT PRIMARY KEY, [value] TEXT NOT NULL)"));
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS [accounts] ("
                             "[callsign] TEXT PRIMARY KEY, [hash] TEXT NOT NULL UNIQUE)"));
    QStringList columns;
    for (const QString &field : contactFields())
        columns << QStringLiteral("[%1] TEXT NOT NULL").arg(field);
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS [contacts] ("
                             "[id] INTEGER PRIMARY KEY AUTOINCREMENT, [received_at] TEXT NOT NULL, "
                             "[account] TEXT NOT NULL, %1)")
                  .arg(columns.join(QStringLiteral(", "))));
    // INSERT OR IGNORE keeps the secret of an existing database, so hashes stored earlier still
    // match. A new secret is generated on every open but stored only the first time.
    m_db.exec(QStringLiteral(
                  "INSERT OR IGNORE INTO [server_settings] ([name], [value]) VALUES ('secret', :SECRET)"),
              {{QStringLiteral(":SECRET"), newSecret()}});
    // Reads back whichever secret is stored, the old one or the one just inserted.
    m_secret = m_db.query(QStringLiteral("SELECT [value] FROM [server_settings] WHERE [name] = 'secret'"))
                   .first()
                   .value(QStringLiteral("value"))
                   .toString();
}

void ServerStore::close()
{
    m_db.close();
}

QString ServerStore::hashOf(const QString &callsign, const QString &password) const
{
    // Joins callsign, password and secret with colons, then hashes the result with SHA-256 and
    // returns it as lower-case hex.
    const QByteArray material =
        (callsign + QLatin1Char(':') + password + QLatin1Char(':') + m_secret).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
}

QString ServerStore::saveAccount(const AccountLogin &account)
{
    const QString hash = hashOf(account.callsign, account.password);
    // REPLACE on the callsign key overwrites an account's earlier hash.
    m_db.exec(QStringLiteral("REPLACE INTO [accounts] ([callsign], [hash]) VALUES (:CALLSIGN, :HASH)"),
              {{QStringLiteral(":CALLSIGN"), account.callsign}, {QStringLiteral(":HASH"), hash}});
    return hash;
}

QMap<QString, QString> ServerStore::accounts()
{
    QMap<QString, QString> result;
    for (const Database::Row &row : m_db.query(QStringLiteral("SELECT [callsign], [hash] FROM [accounts]")))
        result.insert(row.value(QStringLiteral("callsign")).toString(),
                      row.value(QStringLiteral("hash")).toString());
    return result;
}

QString ServerStore::callsignForHash(const QString &hash)
{
    const QList<Database::Row> rows =
        m_db.query(QStringLiteral("SELECT [callsign] FROM [accounts] WHERE [hash] = :HASH"),
                   {{QStringLiteral(":HASH"), hash}});
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("callsign")).toString();
}

QString ServerStore::hashForLogin(const QString &callsign, const QString &password)
{
    // An empty callsign gives an empty result without a lookup. Otherwise the hash must exist and
    // belong to this same callsign, or the result is empty.
    if (callsign.isEmpty())
        return {};
    const QString hash = hashOf(callsign, password);
    return callsignForHash(hash) == callsign ? hash : QString();
}

void ServerStore::storeContact(const QString &callsign, const ContactFields &fields)
{
    QStringList columns;
    QStringList names;
    // Each contact row is stamped with the current UTC time in ISO format.
    Database::Params params = {
        {QStringLiteral(":RECEIVED_AT"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral(":ACCOUNT"), callsign}};
    for (const QString &field : contactFields()) {
        // Placeholders are the field names in upper case, so RSTRecv becomes :F_RSTRECV.
        const QString name = QStringLiteral(":F_") + field.toUpper();
        columns << QStringLiteral("[%1]").arg(field);
        names << name;
        // A field missing from the map is bound as a default-constructed QString.
        params.append({name, fields.value(field)});
    }
    m_db.exec(QStringLiteral(
                  "INSERT INTO [contacts] ([received_at], [account], %1) VALUES (:RECEIVED_AT, :ACCOUNT, %2)")
                  .arg(columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
              params);
}
