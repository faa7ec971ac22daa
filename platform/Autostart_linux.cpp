// The desktop session's autostart entry: $XDG_CONFIG_HOME/autostart/Tarnel.desktop.

#include "platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

// An unset or empty XDG_CONFIG_HOME falls back to ~/.config, so the entry usually lands in
// ~/.config/autostart/Tarnel.desktop.
QString entryPath()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart/Tarnel.desktop");
}

// Inside a quoted argument of an Exec key, " ` $ and \ are escaped with a
// backslash, and the key's own value escaping doubles every backslash again.
QString execValue(const QString &executablePath)
{
    QString quotedPath;
    // Each character goes through both escaping layers at once: a path a"b becomes a\\"b, and a
    // single backslash becomes four.
    for (const QChar character : executablePath) {
        if (character == QLatin1Char('"') || character == QLatin1Char('`') || character == QLatin1Char('$'))
            quotedPath += QStringLiteral("\\\\");
        else if (character == QLatin1Char('\\'))
            quotedPath += QStringLiteral("\\\\\\");
        // A percent sign starts a field code in Exec, so it is doubled; it needs no backslash,
        // which is why this test stands apart from the chain above.
        if (character == QLatin1Char('%'))
            quotedPath += QLatin1Char('%');
        quotedPath += character;
    }
    // The escaped path is then wrapped in quotes and given the /WINDOWSRUN switch.
    return Autostart::commandLine(quotedPath);
}

} // namespace

bool GetStartWithWindows()
{
    QFile entry(entryPath());
    // An entry that is missing or cannot be read counts as off.
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&entry);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        // Only the first Exec line decides; a blank value there counts as off.
        if (line.startsWith(QStringLiteral("Exec=")))
            return !line.mid(5).trimmed().isEmpty();
    }
    return false;
}

bool SetStartWithWindows(bool Enabled, QString *error)
{
    const QString path = entryPath();
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // An entry that is already absent is no failure.
    if (!Enabled) {
        if (QFile::exists(path) && !QFile::remove(path))
            return fail(QStringLiteral("Cannot remove the autostart entry ") + path);
        return true;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("Cannot create the folder of the autostart entry ") + path);
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry whole.
    QSaveFile entry(path);
    if (entry.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream stream(&entry);
        stream << "[Desktop Entry]\n"
               << "Type=Application\n"
               << "Name=Tarnel\n"
               << "Comment=Corvela Client\n"
               << "Exec=" << execValue(QCoreApplication::applicationFilePath()) << "\n"
               << "Terminal=false\n"
               << "X-GNOME-Autostart-enabled=true\n";
        // The stream buffers its text, so it must reach the file before commit renames it into
        // place.
        stream.flush();
        if (entry.commit())
            return true;
    }
    return fail(QStringLiteral("Cannot write the autostart entry ") + path + QStringLiteral(": ") +
                entry.errorString());
}
