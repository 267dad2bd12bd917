#pragma once

#include "operations/FileSnapshot.h"
#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qs {

// An item moved to the Trash and where it came from: one pair per item of a trash command.
struct TrashedItem {
    FileURL original;
    FileURL trashedAt;
    friend bool operator==(const TrashedItem&, const TrashedItem&) = default;
};

// Our own record of every item a trash command moved to the Trash, so that Put Back can check
// that the item in the Trash is still the one we put there. One JSON file per record, named by
// its id, in a private folder; each file is written atomically and the records of a command
// are flushed to the disk together, so a crash right after the move to the Trash does not lose
// them. At most one record per place in the Trash.
namespace TrashJournal {

struct Record {
    QUuid id;
    double date = 0; // seconds since 2001-01-01 UTC, one moment for all items of a command
    FileURL original;
    FileURL trashedAt;
    FileSnapshot snapshot; // the item right after the move

    friend bool operator==(const Record&, const Record&) = default;

    JsonCoding::Json toJson() const;
    // Throws JsonCoding::DecodingError unless all five keys are there and well formed.
    static Record fromJson(const JsonCoding::Json& json);
};

// The journal folder's place inside the application's own data folder.
inline constexpr const char* folderName = "TrashRecords";

// TrashRecords in the application's folder under the data home (not created here).
FileURL defaultDirectory();

// Writes one record per pair (snapshots keyed by the standardized path of trashedAt; a
// missing one is captured now), replacing any record of the same place in the Trash. The
// journal is read once and flushed once for the whole list, however long. Answers one warning
// per item that got no record: "<name> cannot be put back later: <reason>".
QStringList record(const std::vector<TrashedItem>& trashed, const std::map<std::string, FileSnapshot>& snapshots,
                   const FileURL& folder, double date);

// Every record that reads well, newest first (equal dates keep the listing's order). Files not
// named *.json, or that cannot be read or decoded, are skipped and left alone. Never throws.
std::vector<Record> load(const FileURL& folder);

// Deletes the record's file; a failure is ignored.
void remove(const Record& record, const FileURL& folder);

// Deletes the files of all the records in one pass over the folder, opened once; failures are
// ignored. A record whose file stays is one of an item no longer in the Trash, which the next
// prune drops.
void remove(const std::vector<Record>& records, const FileURL& folder);

// Removes the records of the given places in the Trash whose item has left it (an undo moved
// them out), and answers how many: the journal is read once and only those places are looked
// at, so the work does not grow with the records of other items. Never throws.
int forget(const std::vector<FileURL>& places, const FileURL& folder);

// An item renamed inside the Trash (from → to): its record follows it, with the same id, so
// that Put Back still finds and checks it. A record of the new place (of an item the rename
// displaced from the journal's view) goes. Read once for the whole list; each record written
// is rewritten atomically and flushed with the others. Never throws: a record that cannot be
// rewritten stays under its old place, as a record whose item left the Trash.
void followRenames(const std::vector<std::pair<FileURL, FileURL>>& renames, const FileURL& folder);

// Removes the records whose item has left the Trash, and answers how many. A record is removed
// only when the trash folder that should hold its item is there and the item is not: the
// records of items in the trash of a drive that is not mounted stay, so that Put Back works
// again when the drive comes back. A symbolic link keeps its record even when it dangles.
int prune(const FileURL& folder);

// The key records and snapshots are matched by: the standardized path.
std::string key(const FileURL& url);

} // namespace TrashJournal
} // namespace qs
