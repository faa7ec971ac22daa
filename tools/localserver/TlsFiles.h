#pragma once
// The local CA and the "localhost" server certificate: made with the openssl
// command at first start, kept in the data directory, loaded for HTTPS.

#include <QSslConfiguration>
#include <QString>

class TlsFiles
{
public:
    explicit TlsFiles(const QString &dataDir);

    // Loads the files, making them first when one is missing, unreadable or
    // out of date. False with a reason in `error` when that fails.
    bool prepare(QString *error);

    QString caCertificatePath() const;
    // Server certificate and key, ready for an SSL server.
    QSslConfiguration serverConfiguration() const { return m_configuration; }

private:
    QString path(const QString &name) const;
    bool load();
    bool generate(QString *error);
    bool runOpenssl(const QStringList &arguments, QString *error) const;

    QString m_dir;
    QSslConfiguration m_configuration;
};
