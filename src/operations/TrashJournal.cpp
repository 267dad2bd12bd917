/*
 * Remembers where trashed items came from, so that they can be put back. Records are written in
 * batches to command files, and each place in the Trash has a link, named from its path, that says
 * which command file holds its current record. Records of the former layout lie singly in the
 * journal folder itself. Look-ups follow the links first and fall back to the single files, so a
 * linked record hides a single one of the same place. Removing a record takes away its link and
 * its single file; the command file stays, as it may hold records of other places.
 */
#include "operations/TrashJournal.h"

#include "app/AppIdentity.h"
#include "operations/JournalFiles.h"
#include "operations/TrashRecordFiles.h"
#include "platform/files/FileDescriptor.h"
#include "operations/OperationError.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"
#include "platform/foundation/ApplicationSupport.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::TrashJournal {

namespace {

using JsonCoding::Json;

using namespace JournalFiles;
using namespace TrashRecordFiles;

// Uses the name from the original path, since the item may have been given another name in the
// Trash.
QString cannotPutBack(const TrashedItem& item, const QString& reason)
{
    return OperationErrors::displayName(item.original.lastPathComponent()) + QStringLiteral(" cannot be put back later: ")
        + reason;
}

// Makes the journal's folders; throws the POSIX error.
void makeJournalFolders(const FileURL& folder)
{
    makeFolders(commandsFolder(folder));
    makeFolders(placesFolder(folder));
}

// Whether the journal folder holds records of the former layout, which only its own listing
// shows: a few entries once they have moved.
bool hasSingleRecords(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory = openFolder(folder);
    std::vector<std::string> names;
    // A folder that cannot be opened or listed counts as holding none, so callers skip the former
    // layout.
    if (!directory.isOpen() || fs.readDirectory(directory.get(), names) != 0)
        return false;
    return std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return !name.starts_with('.') && name.ends_with(std::string(".") + extension);
    });
}

// Deletes the files of the records that the former layout still holds, when it holds any.
void removeSingleRecords(const std::vector<Record>& records, const FileURL& folder)
{
    if (records.empty() || !hasSingleRecords(folder))
        return;
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory = openFolder(folder);
    // The file name comes from the record's id. A record that lives in a command file has no such
    // file, so its unlink fails without effect and the result is ignored.
    if (directory.isOpen())
        for (const Record& record : records)
            fs.unlinkAt(directory.get(), fileName(record.id).c_str(), 0);
}

} // namespace

// The one form in which places are compared and from which link names are made; a path that
// skipped it could miss its own record.
std::string key(const FileURL& url)
{
    return url.standardized().path();
}

Json Record::toJson() const
{
    return Json{
        {"id", JsonCoding::encodeUUID(id)},
        {"date", JsonCoding::encodeDate(date)},
        {"original", JsonCoding::encodeURL(original)},
        {"trashedAt", JsonCoding::encodeURL(trashedAt)},
        {"snapshot", snapshot.toJson()},
    };
}

// Reads the members toJson writes; the names must stay alike in both, or records already on the
// disk can no longer be read.
Record Record::fromJson(const Json& json)
{
    JsonCoding::requireObject(json, "trash record");
    Record record;
    record.id = JsonCoding::requireUUID(json, "id");
    record.date = JsonCoding::requireDouble(json, "date");
    record.original = JsonCoding::requireURL(json, "original");
    record.trashedAt = JsonCoding::requireURL(json, "trashedAt");
    record.snapshot = FileSnapshot::fromJson(JsonCoding::requireMember(json, "snapshot"));
    return record;
}

FileURL defaultDirectory()
{
    return ApplicationSupport::folder(AppIdentity::bundleIdentifier).appendingPathComponent(std::string(folderName), true);
}

// Returns one warning for each item that could not be recorded, and an empty list when all went
// well. If the folders cannot be made, every item gets the same reason; later failures cost only
// the item concerned.
QStringList record(const std::vector<TrashedItem>& trashed, const std::map<std::string, FileSnapshot>& snapshots,
                   const FileURL& folder, double date)
{
    QStringList warnings;
    if (trashed.empty())
        return warnings;
    try {
        makeJournalFolders(folder);
    } catch (...) {
        const QString reason = OperationErrors::localizedDescription(std::current_exception());
        for (const TrashedItem& item : trashed)
            warnings << cannotPutBack(item, reason);
        return warnings;
    }

    std::vector<Record> records;
    std::vector<const TrashedItem*> items; // by place in records
    std::unordered_map<std::string, size_t> placesInBatch;
    for (const TrashedItem& item : trashed) {
        try {
            const std::string place = key(item.trashedAt);
            const auto stored = snapshots.find(place);
            // A snapshot handed in for this place is preferred; otherwise one is captured from the
            // item in the Trash. This comes before the place is entered in placesInBatch, so a
            // capture that throws leaves no index there without a record.
            Record made{QUuid::createUuid(), date, item.original, item.trashedAt,
                        stored != snapshots.end()
                            ? stored->second
                            : FileSnapshot::capture(item.trashedAt, FileSnapshot::standardMaximumEntries)};
            // A place named twice in one batch keeps its last record only.
            if (const auto [previous, isNew] = placesInBatch.try_emplace(place, records.size()); !isNew) {
                // For places A, B, A the third item takes over slot 0, so two records remain and
                // records and items still match index for index.
                records[previous->second] = std::move(made);
                items[previous->second] = &item;
                continue;
            }
            records.push_back(std::move(made));
            items.push_back(&item);
        } catch (...) {
            warnings << cannotPutBack(item, OperationErrors::localizedDescription(std::current_exception()));
        }
    }
    // Errors come back by index into records, not into trashed, which may be longer; items leads
    // from that index to the item to name.
    const std::vector<std::exception_ptr> errors = write(records, folder);
    for (size_t index = 0; index < errors.size(); ++index)
        if (errors[index])
            warnings << cannotPutBack(*items[index], OperationErrors::localizedDescription(errors[index]));
    return warnings;
}

// Answers in the order of places, each place once however often it is asked for. Places without a
// record are left out, so the result can be shorter than places and must not be matched to it by
// index.
std::vector<Record> find(const std::vector<FileURL>& places, const FileURL& folder)
{
    std::vector<Record> found;
    std::unordered_set<std::string> asked;
    std::unordered_map<std::string, size_t> missing; // place → where its record goes in found
    std::vector<bool> answered;
    FileDescriptor links = openFolder(placesFolder(folder));
    CommandFiles commands(folder);
    for (const FileURL& url : places) {
        const std::string place = key(url);
        if (!asked.insert(place).second)
            continue;
        if (links.isOpen())
            if (const auto command = linkedCommand(links.get(), linkName(place)))
                if (auto record = commands.recordOf(*command, place)) {
                    found.push_back(std::move(*record));
                    answered.push_back(true);
                    continue;
                }
        // An empty slot holds the place's position. With A and C linked and B not, B gets slot 1,
        // which a single record may fill later; if none does, answered stays false and the slot is
        // dropped at the end.
        missing.emplace(place, found.size());
        found.emplace_back();
        answered.push_back(false);
    }
    // Places without a record of their own may have one of the former layout (newest first).
    if (!missing.empty() && hasSingleRecords(folder))
        for (StoredRecord& stored : loadSingleRecords(folder))
            if (const auto place = missing.find(key(stored.record.trashedAt)); place != missing.end()) {
                found[place->second] = std::move(stored.record);
                answered[place->second] = true;
                // Once answered, the place is no longer missing, so an older record that follows
                // cannot replace the newer one.
                missing.erase(place);
            }
    std::vector<Record> records;
    for (size_t index = 0; index < found.size(); ++index)
        if (answered[index])
            records.push_back(std::move(found[index]));
    return records;
}

// Gathers the current record of every place, newest first. All links are collected before any
// command file is read, because a record counts only if its place's link names the very file it
// was found in.
std::vector<Record> load(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    std::vector<Record> records;
    std::unordered_set<std::string> linked;
    FileDescriptor links = openFolder(placesFolder(folder));
    std::vector<std::string> names;
    if (links.isOpen() && fs.readDirectory(links.get(), names) == 0) {
        CommandFiles commands(folder);
        std::unordered_map<std::string, std::string> commandOf; // link name → command file
        for (const std::string& name : names)
            if (const auto command = linkedCommand(links.get(), name))
                commandOf.emplace(name, *command);
        std::unordered_set<std::string> readCommands;
        for (const auto& [name, command] : commandOf) {
            if (!readCommands.insert(command).second)
                continue;
            const std::vector<Record>* all = commands.records(command);
            if (!all)
                continue;
            // The last record of a place in its file counts, and only while the place's link
            // names that file.
            for (auto record = all->rbegin(); record != all->rend(); ++record) {
                const std::string place = key(record->trashedAt);
                const auto link = commandOf.find(linkName(place));
                // The insert is tested last on purpose: a superseded record, whose link names
                // another file, must not claim the place and shut out the current one.
                if (link != commandOf.end() && link->second == command && linked.insert(place).second)
                    records.push_back(*record);
            }
        }
    }
    // Single records fill in only places that no linked record has taken.
    for (StoredRecord& stored : loadSingleRecords(folder))
        if (linked.insert(key(stored.record.trashedAt)).second)
            records.push_back(std::move(stored.record));
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.date > b.date; });
    return records;
}

void remove(const Record& record, const FileURL& folder)
{
    remove(std::vector<Record>{record}, folder);
}

void remove(const std::vector<Record>& records, const FileURL& folder)
{
    if (records.empty())
        return;
    std::vector<std::string> places;
    for (const Record& record : records)
        places.push_back(key(record.trashedAt));
    unlink(places, folder);
    removeSingleRecords(records, folder);
}

// Drops the records of those places whose item has left the Trash; places still occupied keep
// theirs. The count covers links and single files alike.
int forget(const std::vector<FileURL>& places, const FileURL& folder)
{
    if (places.empty())
        return 0;
    LeftTheTrash left;
    std::unordered_set<std::string> gone;
    for (const FileURL& place : places)
        if (!gone.count(key(place)) && left(place))
            gone.insert(key(place));
    int forgotten = unlink({gone.begin(), gone.end()}, folder);
    if (gone.empty() || !hasSingleRecords(folder))
        return forgotten;
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory = openFolder(folder);
    for (const StoredRecord& stored : loadSingleRecords(folder))
        if (gone.count(key(stored.record.trashedAt)) && fs.unlinkAt(directory.get(), stored.fileName.c_str(), 0) == 0)
            ++forgotten;
    return forgotten;
}

// Moves records along with items renamed inside the Trash. The new records are written before the
// old links go, so a failure on the way leaves the old ones in place.
void followRenames(const std::vector<std::pair<FileURL, FileURL>>& renames, const FileURL& folder)
{
    if (renames.empty())
        return;
    std::unordered_map<std::string, FileURL> newPlaces;
    std::vector<FileURL> oldPlaces;
    for (const auto& [from, to] : renames) {
        // If one place is renamed twice in the list, the last target wins.
        newPlaces.insert_or_assign(key(from), to);
        oldPlaces.push_back(from);
    }
    const std::vector<Record> records = find(oldPlaces, folder);
    std::vector<Record> moved = records;
    for (Record& record : moved)
        record.trashedAt = newPlaces.at(key(record.trashedAt));
    if (moved.empty())
        return;
    try {
        makeJournalFolders(folder);
        for (const std::exception_ptr& error : write(moved, folder))
            if (error)
                return;
    } catch (...) {
        return;
    }
    // The old places name nothing now, unless one is the new place of another record.
    std::unordered_set<std::string> taken;
    // For a→b and b→c, b and c are taken and only a is vacated. In a swap of a and b nothing is
    // vacated; unlinking the old places there would delete the links just written.
    for (const Record& record : moved)
        taken.insert(key(record.trashedAt));
    std::vector<std::string> vacated;
    for (const Record& record : records)
        if (!taken.count(key(record.trashedAt)))
            vacated.push_back(key(record.trashedAt));
    unlink(vacated, folder);
    // The moved records now live in a command file, so their single files, still naming the old
    // places, must go too.
    removeSingleRecords(records, folder);
}

} // namespace qs::TrashJournal
