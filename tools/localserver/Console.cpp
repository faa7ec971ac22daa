/*
 * Writes each line as UTF-8 with a newline to stdout or stderr, flushing it at once so lines show
 * up promptly even when the stream is redirected.
 */
#include "Console.h"

#include <cstdio>

namespace Console {

namespace {
void writeLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void printLine(const QString &line)
{
    writeLine(stdout, line);
}

void printError(const QString &line)
{
    writeLine(stderr, line);
}

} // namespace Console
