#pragma once

#include "operations/ReplacementJournal.h"
#include "platform/appkit/Alert.h"

#include <QLocale>
#include <QString>

#include <vector>

// Browsing the replacement journal to find where a replaced item's previous version went:
// the records worth showing, their titles, the check that a previous version is still as it
// was recorded, and the alerts of the browser. Nothing here moves or restores an item.
namespace qs::ReplacementHistory {

// The pop-up button listing the records.
inline constexpr int popUpWidth = 440;
inline constexpr int popUpHeight = 26;
// The most entries captured when a previous version is compared with its record: the same
// bound the replace used when it recorded the item, so a large tree compares shallowly on
// both sides.
inline constexpr int snapshotLimit = FileSnapshot::standardMaximumEntries;

// One record the browser offers, with its pop-up title.
struct Entry {
    ReplacementJournal::Record record;
    QString title;
};

// The records that are not "rolledBack" (a rolled-back replace put the item back itself), in
// the given order.
std::vector<ReplacementJournal::Record> withoutRolledBack(std::vector<ReplacementJournal::Record> records);

// The destination's name, " — ", and the date in the locale's short date and short time.
QString title(const ReplacementJournal::Record& record, const QLocale& locale);

// Loads the journal in the folder (newest first), leaves out the rolled-back records and
// titles the others. Reads the disk and formats every date: call it in the background. Throws
// the journal's error when the folder exists and cannot be listed.
std::vector<Entry> load(const FileURL& folder, const QLocale& locale);

// Whether the record's previous version is still at its place in the Trash as recorded: false
// without a snapshot or when the item cannot be captured; device numbers are ignored, so an
// item on a volume that was mounted again still counts. Reads the disk: call it in the
// background. Never throws.
bool previousVersionIsIntact(const ReplacementJournal::Record& record);

// The alerts of the browser.
Alert unreadableHistory(const QString& errorText);
Alert noHistory();
// The chooser, without its pop-up.
Alert chooser();
// The record has no place in the Trash.
Alert unavailable(const ReplacementJournal::Record& record);
// The previous version is gone from its place or no longer as it was recorded.
Alert unavailableOrChanged(const ReplacementJournal::Record& record);

} // namespace qs::ReplacementHistory
