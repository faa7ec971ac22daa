#pragma once
// Small helpers shared across the client: build information, opening a URL
// with the desktop, and the inline choice used when building texts.

#include <QString>
#include <QtGlobal>

// Major, minor, release and build of the running executable's file version.
void GetBuildInfo(quint16 &V1, quint16 &V2, quint16 &V3, quint16 &V4);

// "Corvela Client v" + major + "." + minor.
QString applicationCaption();

// Opens a URL or a document with the desktop's opener; the outcome is ignored.
void ExecuteCmd(const QString &sCommand);

template <typename T> T iif(bool lCondicao, const T &VERDADEIRO, const T &FALSO)
{
    return lCondicao ? VERDADEIRO : FALSO;
}
