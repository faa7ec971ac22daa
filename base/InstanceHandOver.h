#pragma once
// The running client's local socket, on which a later start of the same user
// and session asks it to show its window before that start ends.

#include <QObject>
#include <QString>

class QLocalServer;

class InstanceHandOver : public QObject
{
    Q_OBJECT

public:
    // The request a later start sends, one line.
    static inline const QByteArray ShowRequest = QByteArrayLiteral("show\n");

    explicit InstanceHandOver(const QString &address, QObject *parent = nullptr);

    // The running client: listens on the address, which it owns because it
    // holds the instance lock (a socket file left by a crash is replaced).
    bool listen(QString *error = nullptr);

    // A later start: asks the running client to show its window. False when
    // nobody answered within `timeoutMs`.
    static bool askToShow(const QString &address, int timeoutMs = 3000);

Q_SIGNALS:
    void showRequested();

private:
    void serve();

    QString m_address;
    QLocalServer *m_server = nullptr;
};
