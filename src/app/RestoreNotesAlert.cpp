#include "app/RestoreNotesAlert.h"

namespace qs {

Alert restoreNotesAlert(const QStringList& notes)
{
    Alert alert;
    alert.messageText = notes.size() == 1 ? QStringLiteral("A location could not be restored")
                                          : QStringLiteral("Some locations could not be restored");
    alert.informativeText = notes.join(QLatin1Char('\n'));
    return alert;
}

} // namespace qs
