#pragma once
// What the local server tells its operator: one line per event on stdout,
// problems on stderr, each written out at once.

#include <QString>

namespace Console {

void printLine(const QString &line);
void printError(const QString &line);

} // namespace Console
