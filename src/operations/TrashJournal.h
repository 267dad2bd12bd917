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
// that the item in the Trash is still the one we put there. The records of a command are
// written together, durably, in a private folder, and each is found by its place in the Trash
// without reading the others (TrashRecordFiles has the layout), so a command's work grows with
// its own items, not with the journal. At most one record per place in the Trash; only the
// pruning reads the whole journal.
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
// The file in the journal folder whose lock the pass of prune holds.
inline constexpr const char* pruningLockName = ".pruning.lock";

// TrashRecords in the application's folder under the data home (not created here).
FileURL defaultDirectory();

// Writes one record per pair (snapshots keyed by the standardized path of trashedAt; a
// missing one is captured now), replacing any record of the same place in the Trash, and
// flushes them together. No other record is read. Answers one warning per item that got no
// record: "<name> cannot be put back later: <reason>".
QStringList record(const std::vector<TrashedItem>& trashed, const std::map<std::string, FileSnapshot>& snapshots,
                   const FileURL& folder, double date);

// The records of the given places in the Trash, at most one each, in the order of places
// (a place named twice is answered once): only their own files are read, and the records
// the former one-file-per-record layout still holds when a place has no other. Never throws.
std::vector<Record> find(const std::vector<FileURL>& places, const FileURL& folder);

// Every record that reads well, newest first (equal dates keep the order they were found in).
// Files that cannot be read or decoded are skipped and left alone. Reads the whole journal:
// for the pruning and for checks. Never throws.
std::vector<Record> load(const FileURL& folder);

// Removes the records (as find or load answered them), all in one pass: each one's place
// stops naming it, and files no record is named by any more are deleted. Failures are
// ignored: a record left behind is one of an item no longer in the Trash, which the next
// prune drops.
void remove(const Record& record, const FileURL& folder);
void remove(const std::vector<Record>& records, const FileURL& folder);

// Removes the records of the given places in the Trash whose item has left it (an undo moved
// them out), and answers how many. Only those places are looked at, so the work does not grow
// with the records of other items. Never throws.
int forget(const std::vector<FileURL>& places, const FileURL& folder);

// An item renamed inside the Trash (from → to): its record follows it, with the same id, so
// that Put Back still finds and checks it. A record of the new place (of an item the rename
// displaced from the journal's view) goes. The moved records are written and flushed
// together. Never throws: a record that cannot be rewritten stays under its old place, as a
// record whose item left the Trash.
void followRenames(const std::vector<std::pair<FileURL, FileURL>>& renames, const FileURL& folder);

// Removes the records whose item has left the Trash, and answers how many; the records of the
// former layout move into the present one. A record is removed only when the trash folder that
// should hold its item is there and the item is not: the records of items in the trash of a
// drive that is not mounted stay, so that Put Back works again when the drive comes back. A
// symbolic link keeps its record even when it dangles. The one pass over the whole journal:
// at launch and after the Trash was emptied. When trashFolders is given, it gets the trash
// folders (those holding files/ and info/) that records lie in, each once. Only one pass runs
// at a time, in any number of running programs: one that finds another under way does
// nothing and answers 0. Once its background task is cancelled it stops where it is, leaving
// the rest for a later pass.
int prune(const FileURL& folder, std::vector<FileURL>* trashFolders = nullptr);

// The key records and snapshots are matched by: the standardized path.
std::string key(const FileURL& url);

} // namespace TrashJournal
} // namespace qs
