#include "store/ExitSpool.h"

#include "platform/Platform.h"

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

// Unbuffered, so each write reports its own failure (a buffered QSaveFile
// can report a commit as done after its last flush failed on a full disk);
// synced before the rename and read back after it, so "kept" is what is on disk.
bool write(const QString &path, const QStringList &entries, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    QByteArray body;
    for (const QString &entry : entries) {
        if (entry.contains(QLatin1Char('\n')) || entry.contains(QLatin1Char('\r')))
            return fail(QStringLiteral("an entry holds a line break"));
        body += entry.toUtf8() + '\n';
    }
    const QByteArray bytes = Header + '\n' + body + Trailer + ' ' + QByteArray::number(entries.size()) + ' ' +
                             checksum(body) + '\n';
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return fail(reason);
        }
        written += step;
    }
    QString reason;
    if (!file.flush() || !Platform::syncToDisk(file.handle(), &reason)) {
        if (reason.isEmpty())
            reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    const Contents back = read(path);
    if (!back.damage.isEmpty() || back.entries != entries) {
        QFile::remove(path);
        return fail(QStringLiteral("the file read back differs (%1)")
                        .arg(back.damage.isEmpty() ? QStringLiteral("other entries") : back.damage));
    }
    if (!Platform::syncFolder(QFileInfo(path).absolutePath(), &reason))
        return fail(reason);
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
        if (error)
            *error = file.errorString();
        return {};
    }
    return QFileInfo(aside).fileName();
}

} // namespace ExitSpool
