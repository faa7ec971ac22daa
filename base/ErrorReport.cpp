/*
 * Writes each error to stderr and then to an installed presenter, if any, and wraps handlers so
 * that a thrown exception becomes such a report and a false result.
 */
#include "base/ErrorReport.h"

#include <cstdio>

namespace ErrorReport {

namespace {
Presenter &presenter()
{
    // A function-local static, built on first use by either setPresenter or show.
    static Presenter instance;
    return instance;
}
} // namespace

void setPresenter(Presenter newPresenter)
{
    presenter() = std::move(newPresenter);
}

void show(const QString &text)
{
    std::fprintf(stderr, "Error: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (presenter())
        presenter()(text);
}

bool run(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        show(QString::fromUtf8(error.what()));
    } catch (...) {
        show(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace ErrorReport
