#pragma once
// The program's default error report: a handler that fails hands the error's
// text here, the user is shown it, and the program goes on.

#include <QString>
#include <functional>

namespace ErrorReport {

using Presenter = std::function<void(const QString &text)>;

// The window layer installs a presenter (a message box); without one the text
// goes to stderr.
void setPresenter(Presenter presenter);
void show(const QString &text);

// Runs a handler; an exception that leaves it goes to show(). False then.
bool run(const std::function<void()> &handler);

} // namespace ErrorReport
