#include "app/RestoreNotesAlert.h"

#include "platform/appkit/PlainText.h"

namespace qs {

Alert restoreNotesAlert(const QStringList& notes)
{
    Alert alert;
    alert.messageText = notes.size() == 1 ? QStringLiteral("A location could not be restored")
                                          : QStringLiteral("Some locations could not be restored");
    // A note quotes a path, which may hold a line break of its own: each note keeps to its line.
    QStringList lines;
    for (const QString& note : notes)
        lines << PlainText::displayName(note);
    alert.informativeText = lines.join(QLatin1Char('\n'));
    return alert;
}

} // namespace qs
