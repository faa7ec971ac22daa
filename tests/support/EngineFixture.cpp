/*
 * Builds the engine on data.db in its own scratch directory, or on a given path, with log echo
 * off; it starts the database unless EngineOnly is asked for.
 */
#include "EngineFixture.h"

// These initializers rely on the header's member order: m_dir exists before its path is taken, and
// m_databasePath is set before m_engine reads it.
EngineFixture::EngineFixture(Start start, const QString &databasePath)
    : m_databasePath(databasePath.isEmpty() ? m_dir.filePath(QStringLiteral("data.db")) : databasePath)
    , m_engine(m_databasePath)
{
    m_engine.log().setEchoToStdout(false);
    if (start == Start::WithDatabase)
        m_engine.startDatabase();
}
