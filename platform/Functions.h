#pragma once
// Small helpers shared across the client: build information, opening a URL
// with the desktop, and the inline choice used when building texts.

#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

// Major, minor, release and build of the running executable's file version.
void GetBuildInfo(quint16 &V1, quint16 &V2, quint16 &V3, quint16 &V4);

// "Corvela Client v" + major + "." + minor.
QString applicationCaption();

// Opens a URL or a document with the desktop's opener. A failure of the
// opener reaches `onFailure` (on the thread of `context`) with its reason.
void ExecuteCmd(const QString &sCommand, QObject *context = nullptr,
                std::function<void(const QString &reason)> onFailure = {});

template <typename T> T iif(bool lCondicao, const T &VERDADEIRO, const T &FALSO)
{
    return lCondicao ? VERDADEIRO : FALSO;
}
