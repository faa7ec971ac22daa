#pragma once
// The local server's own SQLite file: its secret, the accounts with their
// hashes, and every contact that the live server accepted.

#include "store/Database.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct AccountLogin;

class ServerStore
{
public:
    using ContactFields = QMap<QString, QString>;

    // The contact members a client sends, in the order they are stored.
    static const QStringList &contactFields();

    // Opens (creating when missing) the file and its tables. Throws DatabaseError.
    void open(const QString &path);
    void close();

    // Adds the account or gives it a new password; returns its hash.
    QString saveAccount(const AccountLogin &account);
    // Every account as callsign -> hash.
    QMap<QString, QString> accounts();
    // The callsign whose hash this is; empty when none.
    QString callsignForHash(const QString &hash);
    // The account's hash when the password is right; empty otherwise.
    QString hashForLogin(const QString &callsign, const QString &password);

    // Stores one accepted contact for `callsign`. Throws DatabaseError.
    void storeContact(const QString &callsign, const ContactFields &fields);

private:
    QString hashOf(const QString &callsign, const QString &password) const;

    Database m_db;
    QString m_secret;
};
