/*
 * Words the two undo alerts: a question about items that changed since the action, and a report of
 * failed undos. changedNames() flattens transactions into the names that changedItems() counts and
 * lists.
 */
#include "commands/FileUndoAlerts.h"

#include "platform/foundation/CountFormatter.h"

namespace qs::FileUndoAlerts {

QStringList changedNames(const std::vector<FileUndo::Transaction>& changed)
{
    QStringList names;
    // Adds one name per step and keeps duplicates, so an item moved by two steps is listed and
    // counted twice.
    for (const FileUndo::Transaction& transaction : changed)
        for (const FileUndo::Step& step : transaction)
            names.append(step.source.lastPathComponentDisplay());
    return names;
}

Alert changedItems(const QStringList& names, const QString& actionName)
{
    Alert alert;
    alert.messageText = names.size() == 1
        ? QStringLiteral("\u201C") + names.front() + QStringLiteral("\u201D changed since it was created")
        : CountFormatter::string(std::int64_t(names.size())) + QStringLiteral(" items changed since they were created");
    QStringList listed;
    // The headline counts all names but the list stops at the limit: 10 names read "10 items"
    // above 8 bullets. mid() returns the whole list when it is shorter.
    for (const QString& name : names.mid(0, listedNameLimit))
        listed.append(QStringLiteral("\u2022 ") + name);
    alert.informativeText = QStringLiteral("Undoing ") + actionName
        + QStringLiteral(" would move or trash edited items:\n") + listed.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nTrashed items can be recovered from the Trash.");
    alert.buttons = {QStringLiteral("Undo Anyway"), QStringLiteral("Leave Them")};
    return alert;
}

Alert failures(const QStringList& failureTexts)
{
    Alert alert;
    alert.messageText = QStringLiteral("Some changes could not be undone");
    // A blank line parts the failures, as one text may itself span lines.
    alert.informativeText = failureTexts.join(QStringLiteral("\n\n"));
    return alert;
}

} // namespace qs::FileUndoAlerts
