#pragma once

#include "operations/TrashJournal.h"
#include "platform/files/FileDescriptor.h"
#include "platform/foundation/FileURL.h"

#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The files of the trash journal, which finds a record by its place in the Trash without
// reading the others:
//   Commands/<ID>.json  the records of one trash command (a long one is split over a few)
//   Places/<hash>       a symbolic link to ../Commands/<ID>.json, named by a hash of the
//                       place, for the record of the item now at that place
//   <ID>.json           one record per file, as journals kept them before; still read, and
//                       moved into a command file by the launch's pruning
// A record counts only while the link of its place names its command file: a new record of a
// place replaces the link, and forgetting a record removes it. A command file no link names
// any more is deleted. Links carry no data, so removing thousands of them costs little.
namespace qs::TrashRecordFiles {

using TrashJournal::Record;

FileURL commandsFolder(const FileURL& journal);
FileURL placesFolder(const FileURL& journal);

// The name of the link of a place (its TrashJournal::key).
std::string linkName(const std::string& place);

// The folder opened for the *At calls; not open when it cannot be.
FileDescriptor openFolder(const FileURL& folder);

// The command file the link names, or nothing when there is no such link (or it is not ours).
std::optional<std::string> linkedCommand(int places, const std::string& linkName);

// The files of commands read during one call, each read once.
class CommandFiles {
public:
    explicit CommandFiles(const FileURL& journal);
    // The records of the command file, or null when it cannot be read or decoded.
    const std::vector<Record>* records(const std::string& name);
    // The record of the place in the command file (the last, should it name the place twice).
    std::optional<Record> recordOf(const std::string& name, const std::string& place);
    // The record of the command file whose place has the link's name (the last, should it name
    // the place twice), or null. The file's records are indexed by link name once, so a pass
    // over every link costs one lookup each.
    const Record* recordOfLink(const std::string& name, const std::string& link);

private:
    FileURL folder_;
    std::unordered_map<std::string, std::optional<std::vector<Record>>> read_;
    // By command file: the index of its last record of each link name.
    std::unordered_map<std::string, std::unordered_map<std::string, size_t>> linked_;
};

// Writes the records as new command files (one flush for all), then links each record's place
// to its file, then flushes the links. A link appears only once its file is on the disk. A
// link of an earlier record of the place is replaced, unless keepingLinks (the earlier record
// is then the one that counts). Answers, by place in records, the error of each record that
// did not get its link (null for the others). The folders must exist.
std::vector<std::exception_ptr> write(const std::vector<Record>& records, const FileURL& journal,
                                      bool keepingLinks = false);

// Removes the links of the places, then deletes the command files they named that no link
// names any more. Answers how many links went. Never throws.
int unlink(const std::vector<std::string>& places, const FileURL& journal);

// Whether the item of a place has left the Trash: the place is empty while the folder that
// holds the items of that trash is there (missing while its drive is away, when the record
// stays). Each trash folder is looked at once, however many places it holds.
class LeftTheTrash {
public:
    bool operator()(const FileURL& place);

private:
    std::unordered_map<std::string, bool> trashFolders_;
};

// A record of the former one-file-per-record layout and its file's name.
struct StoredRecord {
    std::string fileName;
    Record record;
};
// The records of the former layout at the top of the journal folder, newest first. Files not
// named *.json or that do not decode are skipped. Never throws.
std::vector<StoredRecord> loadSingleRecords(const FileURL& journal);

} // namespace qs::TrashRecordFiles
