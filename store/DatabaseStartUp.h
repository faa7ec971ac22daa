#pragma once
// The start-up steps of data.db: open, create a missing file, upgrade an older
// schema step by step to version 5, and report each step to the activity log.

#include "store/Database.h"

#include <QString>
#include <functional>

namespace DatabaseStartUp {

constexpr int CurrentVersion = 5;
using Report = std::function<void(const QString &line)>;

// Runs every step on `db` for the file at `path`, then creates the indexes
// and the table of received datagrams when missing. The failures that the
// steps do not handle (the version read, an upgrade statement, the version
// update, an index, the table) leave as
// DatabaseError: start-up cannot go on without a usable file.
void run(Database &db, const QString &path, const Report &report);

// The ladder alone: upgrades from `version` and returns the version reached.
int upgrade(Database &db, int version);

} // namespace DatabaseStartUp
