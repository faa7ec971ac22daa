#include "store/ExitSpool.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace ExitSpool {

namespace {

// The first line; the last one is "END", the entry count and the SHA-256 of
// the entry lines, so a cut or altered file is recognised.
const QByteArray Header = "CORVELA-SPOOL 1";
const QByteArray Trailer = "END";

QByteArray checksum(const QByteArray &body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

} // namespace

QString pathFor(const QString &databasePath)
{
    return databasePath + QStringLiteral(".spool");
}

bool write(const QString &path, const QStringList &entries, QString *error)
{
    QByteArray body;
    for (const QString &entry : entries) {
        if (entry.contains(QLatin1Char('\n')) || entry.contains(QLatin1Char('\r'))) {
            *error = QStringLiteral("an entry holds a line break");
            return false;
        }
        body += entry.toUtf8() + '\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(Header + '\n' + body + Trailer + ' ' + QByteArray::number(entries.size()) + ' ' +
               checksum(body) + '\n');
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

Contents read(const QString &path)
{
    Contents contents;
    QFile file(path);
    if (!file.exists())
        return contents;
    if (!file.open(QIODevice::ReadOnly)) {
        contents.damage = file.errorString();
        return contents;
    }
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith(Header + '\n') || !bytes.endsWith('\n')) {
        contents.damage = QStringLiteral("its first or last line is missing");
        return contents;
    }
    const qsizetype trailerStart = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    const QList<QByteArray> trailer = bytes.mid(trailerStart).trimmed().split(' ');
    const QByteArray body = bytes.mid(Header.size() + 1, trailerStart - Header.size() - 1);
    if (trailerStart <= Header.size() || trailer.size() != 3 || trailer.at(0) != Trailer ||
        trailer.at(2) != checksum(body)) {
        contents.damage = QStringLiteral("its contents do not match its checksum");
        return contents;
    }
    QList<QByteArray> lines = body.split('\n');
    lines.removeLast(); // after the last line break
    bool readable = trailer.at(1) == QByteArray::number(lines.size());
    for (const QByteArray &line : std::as_const(lines)) {
        // An entry may start with a byte-order mark: it is part of the text.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString entry = utf8.decode(line);
        readable = readable && entry.toUtf8() == line;
        contents.entries.append(entry);
    }
    if (!readable) {
        contents.entries.clear();
        contents.damage = QStringLiteral("its entries cannot be read");
    }
    return contents;
}

QString keepAside(const QString &path, QString *error)
{
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QFile file(path);
    if (!file.rename(aside)) {
        *error = file.errorString();
        return {};
    }
    return QFileInfo(aside).fileName();
}

} // namespace ExitSpool
