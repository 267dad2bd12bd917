#pragma once

#include "platform/foundation/FileURL.h"

namespace qs {

// The launch's clean-up of the file operations' journals, run once in the background: batch
// renames and replacements a crash interrupted are finished or rolled back first, and the
// Trash's records a crash kept from getting their items are removed; then the
// replacement journal drops finished records older than 90 days and the trash journal drops
// the records of items that have left the Trash, as the size caches of the trash folders drop
// the lines of folders that left them; temporary files of record writes a crash cut short go
// last.
namespace JournalPruning {

// Finished replacement records are kept this long so a late recovery can still explain them.
inline constexpr double replacementRecordAge = 7'776'000; // 90 days, in seconds

// The journal folders under the given data home; fixed names, whatever the running program's
// identifier.
FileURL replacementJournalFolder(const FileURL& applicationSupport);
FileURL trashJournalFolder(const FileURL& applicationSupport);
FileURL renamePlanFolder(const FileURL& applicationSupport);

// Recovers interrupted batch renames and replacements, then prunes the replacement and trash
// journals, with `now` in seconds since 2001. Failures are swallowed: a journal that cannot
// be cleaned now is cleaned at a later launch.
void runAll(const FileURL& applicationSupport, double now);
// Starts runAll on the background pool with the user's data home and the current date.
void startInBackground();

} // namespace JournalPruning
} // namespace qs
