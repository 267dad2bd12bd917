/*
 * Words the sheets and notes for moving items to the Trash, putting them back and emptying it.
 * Each function builds its text from its arguments alone and shows nothing itself. For Put Back,
 * putBackNotes turns an outcome into separate notes, and putBackNotesSheet joins them into one
 * sheet. Small helpers supply the names, the shortened list and a plain sheet, to which the
 * questions add their buttons.
 */
#include "commands/TrashCommandTexts.h"

#include "operations/OperationError.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/CountFormatter.h"

namespace qs::TrashCommandTexts {

namespace {

// Names listed in a note about several items; the rest are counted.
constexpr size_t listedNames = 8;

// Several notes or problems in one sheet are separated by an empty line.
const QString trashNoteSeparator = QStringLiteral("\n\n");

// The form for bullet lines; names inside a sentence use quotedTrashItem.
QString trashItemName(const FileURL& url)
{
    return OperationErrors::displayName(url.lastPathComponent());
}

QString quotedTrashItem(const FileURL& url)
{
    return OperationErrors::quotedName(url.lastPathComponent());
}

// "\n• name" for each of the first few items, then how many more there are.
QString namedList(const std::vector<FileURL>& items)
{
    // Each line begins with its line break, so the list can be appended straight to a sentence.
    // Ten items give eight bullets and "…and 2 more".
    QString list;
    for (size_t index = 0; index < items.size() && index < listedNames; ++index)
        list += QStringLiteral("\n\u2022 ") + trashItemName(items[index]);
    if (items.size() > listedNames)
        list += QStringLiteral("\n\u2026and %1 more").arg(items.size() - listedNames);
    return list;
}

Alert trashSheet(const QString& message, const QString& informative)
{
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    return alert;
}

} // namespace

Alert trashProblems(const QStringList& problems)
{
    return trashSheet(QStringLiteral("Some items could not be moved to the Trash"), problems.join(trashNoteSeparator));
}

// Expects at least one pair, as an empty list would leave the heading with nothing under it;
// putBackNotes checks this first.
QString renamedNote(const std::vector<std::pair<FileURL, FileURL>>& renamed)
{
    QStringList lines;
    for (const auto& [from, to] : renamed)
        lines << QStringLiteral("\u2022 ") + trashItemName(from) + QStringLiteral(" \u2192 ") + trashItemName(to);
    return QStringLiteral("These went back under a new name because the original name is taken:\n") + lines.join('\n');
}

QString unknownNote(const std::vector<FileURL>& unknown)
{
    // A single item is named within the sentence. Three items read "3 items" with plural pronouns,
    // and their names follow as bullets.
    const bool one = unknown.size() == 1;
    const QString which = one ? quotedTrashItem(unknown.front()) : CountFormatter::string(std::int64_t(unknown.size())) + QStringLiteral(" items");
    return QStringLiteral("Put Back isn't available for ") + which
        + QStringLiteral(": the Trash holds no record of where ") + (one ? QStringLiteral("it") : QStringLiteral("they"))
        + QStringLiteral(" came from. Drag ") + (one ? QStringLiteral("it") : QStringLiteral("them"))
        + QStringLiteral(" to the folder where ") + (one ? QStringLiteral("it belongs.") : QStringLiteral("they belong."))
        + (one ? QString() : namedList(unknown));
}

QStringList putBackNotes(const TrashRecovery::Outcome& outcome)
{
    // Each kind of result adds at most one note, so the sheet's empty lines separate the kinds
    // while failures stay on consecutive lines. An outcome with none of them gives an empty list,
    // and putBackNotesSheet then returns no sheet.
    QStringList notes;
    if (!outcome.renamed.empty())
        notes << renamedNote(outcome.renamed);
    if (!outcome.unknown.empty())
        notes << unknownNote(outcome.unknown);
    if (!outcome.failures.isEmpty())
        notes << outcome.failures.join('\n');
    return notes;
}

Alert changedQuestion(const std::vector<TrashJournal::Record>& changed)
{
    // front() is read only when there is exactly one record. The name shown is the one the item
    // has in the Trash.
    const QString message = changed.size() == 1
        ? quotedTrashItem(changed.front().trashedAt) + QStringLiteral(" changed since it was trashed")
        : CountFormatter::string(std::int64_t(changed.size())) + QStringLiteral(" items changed since they were trashed");
    Alert alert = trashSheet(message, QStringLiteral("Put Back anyway restores the edited version to its original folder."));
    alert.buttons = {QStringLiteral("Put Back Anyway"), QStringLiteral("Leave in Trash")};
    return alert;
}

std::optional<Alert> putBackNotesSheet(const QStringList& notes, bool anythingRestored)
{
    if (notes.isEmpty())
        return std::nullopt;
    // The title says whether anything came back; the notes are the same either way.
    return trashSheet(anythingRestored ? QStringLiteral("Put Back finished with notes") : QStringLiteral("Nothing was put back"),
                 notes.join(trashNoteSeparator));
}

Alert cannotSeeTrash()
{
    Alert alert = trashSheet(QStringLiteral("Maplecot Quillery can't see your Trash"),
                        QStringLiteral("Your Trash folder can't be read with your permissions: its owner or its "
                                       "permissions were changed, perhaps by a program run as another user. Show the "
                                       "folder that holds it to check them with Get Info."));
    alert.buttons = {QStringLiteral("Show Enclosing Folder"), QStringLiteral("Cancel")};
    return alert;
}

Alert alreadyEmpty()
{
    return trashSheet(QStringLiteral("The Trash is already empty"), QStringLiteral("There is nothing in your Trash to delete."));
}

Alert emptyQuestion(const TrashEmptying::Scope& scope)
{
    // The count fills %1 and the noun %2: 1 gives "1 item?" and 5 gives "5 items?". The count is
    // inserted first and is only digits, so it cannot add a marker that the second call would
    // replace.
    Alert alert = trashSheet(QStringLiteral("Permanently delete %1 %2?")
                            .arg(scope.items)
                            .arg(scope.items == 1 ? QStringLiteral("item") : QStringLiteral("items")),
                        QStringLiteral("This empties your Trash (about ") + ByteCountFormatter::fileString(scope.bytes)
                            + QStringLiteral(") and cannot be undone. Trash folders on other volumes are not touched."));
    alert.style = AlertStyle::critical;
    alert.buttons = {QStringLiteral("Empty Trash"), QStringLiteral("Cancel")};
    // An index into buttons, here "Empty Trash"; reordering the buttons means changing this too.
    alert.destructiveButton = 0;
    return alert;
}

Alert emptyFailures(int removed, int measured, const QStringList& failures)
{
    // With 3 removed of 5 measured the text opens "Deleted 3 of 5.", then an empty line and the
    // failures, one per line.
    return trashSheet(QStringLiteral("Some items could not be deleted"),
                 QStringLiteral("Deleted %1 of %2.").arg(removed).arg(measured) + trashNoteSeparator + failures.join('\n'));
}

} // namespace qs::TrashCommandTexts
