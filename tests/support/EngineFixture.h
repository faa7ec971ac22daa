#pragma once
// A client engine on data.db in a scratch directory of its own, its log kept
// off stdout; each fixture is a fresh engine on a fresh file, gone with it.

#include "app/engine/ClientEngine.h"

#include <QTemporaryDir>

class EngineFixture
{
public:
    enum class Start { EngineOnly, WithDatabase };

    // `databasePath` puts the engine on a file someone else made instead.
    explicit EngineFixture(Start start = Start::WithDatabase, const QString &databasePath = {});

    ClientEngine &engine() { return m_engine; }
    QString databasePath() const { return m_databasePath; }

private:
    QTemporaryDir m_dir;
    QString m_databasePath;
    ClientEngine m_engine;
};
