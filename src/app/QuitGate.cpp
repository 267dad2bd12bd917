/*
 * Turns a Question into the wording of the quit and close sheets. Both functions only build an
 * Alert from the values passed in; showing it and acting on the answer are left to the caller. In
 * each, stoppable picks the explanation and the first button together, so the two must change as a
 * pair.
 */
#include "app/QuitGate.h"

#include "platform/foundation/CountFormatter.h"

namespace qs::QuitGate {

Alert quitAlert(const Question& question)
{
    Alert alert;
    // One busy pane gets the singular title; 3 give "3 File Operations Are in Progress".
    alert.messageText = question.busyPanes == 1
        ? QStringLiteral("A File Operation Is in Progress")
        : QStringLiteral("%1 File Operations Are in Progress").arg(CountFormatter::string(question.busyPanes));
    alert.informativeText = question.stoppable
        ? QStringLiteral("Quitting now stops them. Items already moved or copied stay where they landed; "
                         "the partial copy of the item in progress is removed, and that item and the rest "
                         "stay where they started.")
        : QStringLiteral("This finishes in a moment on its own. Quitting will happen as soon as it does.");
    alert.buttons = {question.stoppable ? QStringLiteral("Stop and Quit") : QStringLiteral("Quit When Done"),
        QStringLiteral("Don't Quit")};
    return alert;
}

Alert closeAlert(const Question& question)
{
    Alert alert;
    // Unlike the quit sheet, this title ignores busyPanes, so it reads the same for one busy pane
    // or several.
    alert.messageText = QStringLiteral("A File Operation Is in Progress in This Window");
    alert.informativeText = question.stoppable
        ? QStringLiteral("Closing it stops the operation. Items already moved or copied stay where they "
                         "landed; the partial copy of the item in progress is removed, and that item and the "
                         "rest stay where they started.")
        : QStringLiteral("This finishes in a moment on its own. The window will close as soon as it does.");
    alert.buttons = {question.stoppable ? QStringLiteral("Stop and Close") : QStringLiteral("Close When Done"),
        QStringLiteral("Keep Window Open")};
    return alert;
}

} // namespace qs::QuitGate
