#pragma once
// A fresh data.db at the current schema, a fake live server and an uploader
// pointed at it, with helpers to store profiles and contacts and run cycles.

#include "FakeLiveServer.h"
#include "base/LampState.h"
#include "store/Database.h"
#include "upload/LiveServerOptions.h"

#include <QStringList>
#include <QTemporaryDir>

class UploadFixture
{
public:
    static inline const QString Caption = QStringLiteral("Corvela Client v3.2");

    UploadFixture();

    QString databasePath() const { return m_dir.filePath(QStringLiteral("data.db")); }
    // The options of a test: this server, short read time-out, no pause.
    LiveServerOptions options() const;

    void addProfile(const QString &callsign, const QVariant &hash);
    QVariant hashOf(const QString &callsign);
    // `count` contacts of `from`, each with datetime "<first + i>" and to "W<first + i>".
    void addContacts(const QString &from, int count, int first = 1);
    int contactCount(const QString &from = QString());
    QStringList storedDatetimes(const QString &from);

    FakeLiveServer server;

private:
    QTemporaryDir m_dir;
    Database m_db;
};
