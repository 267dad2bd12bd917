#pragma once

#include "operations/TrashJournal.h"
#include "platform/foundation/FileURL.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Put Back of trashed items. An item the journal recorded goes back only when it is still the
// item recorded at that place in the Trash, and only unchanged (unless the user accepts the
// changes). An item the journal does not know (trashed by another program) goes back to the
// place its .trashinfo names. Either way it takes a new name when its former name is taken
// again: nothing is replaced.
namespace qs::TrashRecovery {

struct Outcome {
    std::vector<FileURL> restored;                     // where each item now lies
    std::vector<std::pair<FileURL, FileURL>> renamed;  // (original, new place) of renamed items
    std::vector<TrashJournal::Record> changed;         // refused: changed since trashed
    std::vector<FileURL> unknown;                      // neither a usable record nor a .trashinfo
    QStringList failures;                              // "<name>: <reason>" and move warnings
};

// Puts back the items at urls (places in the Trash). records as TrashJournal::find answers
// them for urls (the first record of a place wins); the records of the items put back, and of
// items that are not the recorded ones, are removed together. Never throws.
Outcome putBack(const std::vector<FileURL>& urls, const std::vector<TrashJournal::Record>& records,
                bool acceptingChanges, const FileURL& journal);

// The place an item in the Trash was trashed from, as Put Back reads it: its journal record's
// (records as putBack takes them), else the absolute path its .trashinfo names. Nothing when
// neither says. Reads the .trashinfo: never on the main thread.
std::optional<FileURL> originalPlace(const FileURL& url, const std::vector<TrashJournal::Record>& records);

// "name (restored).ext", "name (restored 2).ext", ... beside original: the first at which
// nothing lies (a dangling symbolic link counts as taken).
FileURL restoredName(const FileURL& original);

} // namespace qs::TrashRecovery
