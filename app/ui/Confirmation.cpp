/*
 * Asks a Yes/No question in a message box, unless an answer was set in advance, which the next ask
 * uses up.
 */
#include "app/ui/Confirmation.h"

#include "platform/Functions.h"

namespace Confirmation {

namespace {
std::optional<QMessageBox::StandardButton> &nextAnswer()
{
    // A function-local static, created on first use and shared by every call.
    static std::optional<QMessageBox::StandardButton> answer;
    return answer;
}
} // namespace

bool ask(QWidget *parent, const QString &text, QMessageBox::StandardButton defaultButton)
{
    QMessageBox::StandardButton answer;
    // The stored answer is used once and cleared, so the next ask shows the box again; any button
    // other than Yes counts as No.
    if (nextAnswer()) {
        answer = *nextAnswer();
        nextAnswer().reset();
    } else {
        answer = QMessageBox::question(parent, applicationCaption(), text, QMessageBox::Yes | QMessageBox::No,
                                       defaultButton);
    }
    return answer == QMessageBox::Yes;
}

void setNextAnswer(QMessageBox::StandardButton answer)
{
    nextAnswer() = answer;
}

} // namespace Confirmation
