/*
 * Reports an error by writing it to stderr, flushed at once, then handing the text to the
 * presenter kept in a function-local static, if one has been set.
 */
#include "app/ErrorReport.h"

#include <cstdio>

namespace ErrorReport {

namespace {
Presenter &presenter()
{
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

} // namespace ErrorReport
