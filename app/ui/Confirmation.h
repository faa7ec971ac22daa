#pragma once
// Modal Yes/No questions. Tests answer the next question in advance, so a
// confirmation never blocks an automated run.

#include <QMessageBox>
#include <optional>

class QWidget;

namespace Confirmation {

// True when the user answered Yes.
bool ask(QWidget *parent, const QString &text, QMessageBox::StandardButton defaultButton);

// The answer that the next ask() returns without showing anything.
void setNextAnswer(QMessageBox::StandardButton answer);

} // namespace Confirmation
