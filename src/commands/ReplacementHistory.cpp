/*
 * Prepares replacement records for browsing and words the alerts around them. load reads the
 * journal, passes it through withoutRolledBack and pairs each remaining record with its title.
 * previousVersionIsIntact compares an item on disk with the snapshot in its record. The alert
 * functions only fill in texts and buttons; showing them is left to the caller.
 */
#include "commands/ReplacementHistory.h"

#include "operations/OperationError.h"
#include "platform/appkit/PlainText.h"
#include "platform/foundation/LocalTime.h"
#include "platform/files/FileStatus.h"

#include <QDateTime>

namespace qs::ReplacementHistory {

using ReplacementJournal::Record;

std::vector<Record> withoutRolledBack(std::vector<Record> records)
{
    std::erase_if(records, [](const Record& record) { return record.state == ReplacementJournal::State::rolledBack; });
    return records;
}

QString title(const Record& record, const QLocale& locale)
{
    // Day and time are both taken from this one conversion, so they belong to the same local
    // moment.
    const LocalTime::Moment local = LocalTime::of(record.date);
    // The pop-up draws its chosen row on one line, the name's own line breaks included.
    return PlainText::displayName(OperationErrors::displayName(record.destination.lastPathComponent())) + QStringLiteral(" — ")
        + locale.toString(local.day, QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(local.time, QLocale::ShortFormat);
}

std::vector<Entry> load(const FileURL& folder, const QLocale& locale)
{
    std::vector<Entry> entries;
    // The loop keeps the returned vector alive, so its records can be moved out instead of copied.
    for (Record& record : withoutRolledBack(ReplacementJournal::load(folder))) {
        // Made before the record is moved into the entry, because title still reads its
        // destination and date.
        QString shown = title(record, locale);
        entries.push_back({std::move(record), std::move(shown)});
    }
    return entries;
}

bool previousVersionIsIntact(const Record& record)
{
    // Without a recorded place or a snapshot there is nothing to compare, so the answer is false
    // before the disk is read.
    if (!record.displaced || !record.displacedSnapshot)
        return false;
    try {
        return FileSnapshot::capture(*record.displaced, snapshotLimit).matches(*record.displacedSnapshot, true);
    } catch (...) {
        // Emptied from the Trash, moved away or unreadable: not the recorded item any more.
        return false;
    }
}

namespace {

// Leaves style and buttons as Alert sets them by default; chooser overrides both.
Alert report(const QString& message, const QString& information)
{
    Alert alert;
    alert.messageText = message;
    alert.informativeText = information;
    return alert;
}

QString destinationPath(const Record& record)
{
    return record.destination.displayString();
}

} // namespace

Alert unreadableHistory(const QString& errorText)
{
    return report(QStringLiteral("Could not read replacement history"), errorText);
}

Alert noHistory()
{
    return report(QStringLiteral("No replacement history"),
        QStringLiteral("Previous versions will be listed here after you use Replace."));
}

Alert chooser()
{
    Alert alert = report(QStringLiteral("Find Previous Versions"),
        QStringLiteral("Replaced items remain in Trash until it is emptied. Choose an operation to locate its "
                       "previous version. Files are not restored automatically."));
    alert.style = AlertStyle::informational;
    alert.buttons = {QStringLiteral("Locate Previous Version"), QStringLiteral("Cancel")};
    return alert;
}

// Points to the destination as well as the Trash, since an interrupted replace may have left the
// item in either.
Alert unavailable(const Record& record)
{
    return report(QStringLiteral("Previous version is unavailable"),
        QStringLiteral("It may have been restored, removed from Trash, or be on a disconnected volume. If the "
                       "operation was interrupted, check Trash and ")
            + destinationPath(record) + QStringLiteral("."));
}

// Unlike unavailable, this also covers an item that is still in its place but differs from its
// snapshot.
Alert unavailableOrChanged(const Record& record)
{
    return report(QStringLiteral("Previous version is unavailable or changed"),
        QStringLiteral("The recorded item was restored, removed, changed or is on a disconnected volume. Check "
                       "Trash and ")
            + destinationPath(record) + QStringLiteral("."));
}

} // namespace qs::ReplacementHistory
