/*
 * Words the sheets of the create and rename commands. The three failures differ only in their
 * headline and share one helper; the caller supplies the reason as text.
 */
#include "commands/ItemCommandTexts.h"

namespace qs::ItemCommandTexts {

namespace {

// Sets no buttons, so the alert keeps whatever its type starts with.
Alert itemFailureSheet(const QString& message, const QString& reason)
{
    Alert alert;
    alert.messageText = message;
    alert.informativeText = reason;
    return alert;
}

} // namespace

Alert newFolderFailed(const QString& reason)
{
    return itemFailureSheet(QStringLiteral("Couldn't create a new folder"), reason);
}

Alert newFileFailed(const QString& reason)
{
    return itemFailureSheet(QStringLiteral("Couldn't create a new file"), reason);
}

Alert renameFailed(const QString& reason)
{
    return itemFailureSheet(QStringLiteral("Couldn't rename item"), reason);
}

// Returns plain text rather than an alert, so it can be passed to renameFailed() as the reason.
QString unreadableNameEdited()
{
    return QStringLiteral("The name holds bytes that aren't text (shown as \uFFFD), and the edit changes them. Edit "
                          "only the readable part of the name, such as its extension.");
}

Alert renameSheet(const QString& shownName)
{
    Alert alert;
    // Straight quotes: the sheet's title names the item as typed, not inside a sentence.
    alert.messageText = QStringLiteral("Rename \"") + shownName + QLatin1Char('"');
    // The order matters: a caller tells the buttons apart by position, and "Rename" is the first.
    alert.buttons = {QStringLiteral("Rename"), QStringLiteral("Cancel")};
    return alert;
}

} // namespace qs::ItemCommandTexts
