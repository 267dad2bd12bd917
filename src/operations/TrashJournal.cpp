#include "operations/TrashJournal.h"

#include "app/AppIdentity.h"
#include "operations/JournalFiles.h"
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

bool entryExists(const FileURL& url)
{
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isFolder(const FileURL& url)
{
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// Whether a record's item has left the Trash: its place is empty while the folder that holds
// the items of that trash is there (missing while its drive is away, when the record stays).
// Each trash folder is looked at once, however many records it holds.
class LeftTheTrash {
public:
    bool operator()(const Record& record)
    {
        if (entryExists(record.trashedAt))
            return false;
        const FileURL holder = record.trashedAt.deletingLastPathComponent();
        const auto [found, isNew] = trashFolders_.try_emplace(key(holder), false);
        if (isNew)
            found->second = isFolder(holder);
        return found->second;
    }

private:
    std::unordered_map<std::string, bool> trashFolders_;
};

QString cannotPutBack(const TrashedItem& item, const QString& reason)
{
    return OperationErrors::displayName(item.original.lastPathComponent()) + QStringLiteral(" cannot be put back later: ")
        + reason;
}

} // namespace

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

QStringList record(const std::vector<TrashedItem>& trashed, const std::map<std::string, FileSnapshot>& snapshots,
                   const FileURL& folder, double date)
{
    QStringList warnings;
    if (trashed.empty())
        return warnings;
    try {
        makeFolders(folder);
    } catch (...) {
        const QString reason = OperationErrors::localizedDescription(std::current_exception());
        for (const TrashedItem& item : trashed)
            warnings << cannotPutBack(item, reason);
        return warnings;
    }

    // The journal is read once for the whole batch: the records already there, by place.
    std::unordered_map<std::string, std::vector<Record>> earlier;
    for (Record& old : load(folder))
        earlier[key(old.trashedAt)].push_back(std::move(old));

    DurableBatch batch(folder);
    std::vector<const TrashedItem*> written; // by place in the batch
    std::unordered_map<std::string, size_t> placesInBatch;
    for (const TrashedItem& item : trashed) {
        try {
            const std::string place = key(item.trashedAt);
            const auto stored = snapshots.find(place);
            const FileSnapshot snapshot = stored != snapshots.end()
                ? stored->second
                : FileSnapshot::capture(item.trashedAt, FileSnapshot::standardMaximumEntries);
            const Record made{QUuid::createUuid(), date, item.original, item.trashedAt, snapshot};
            const size_t index = batch.add(fileName(made.id), JsonCoding::serialize(made.toJson()));
            written.push_back(&item);
            // A place named twice in one batch keeps its last record only.
            if (const auto [previous, isNew] = placesInBatch.try_emplace(place, index); !isNew) {
                batch.drop(previous->second);
                previous->second = index;
            }
        } catch (...) {
            warnings << cannotPutBack(item, OperationErrors::localizedDescription(std::current_exception()));
        }
    }
    // A record of the same place describes an item that has left it since: it goes before the
    // new record takes its place.
    for (const auto& [place, index] : placesInBatch)
        if (const auto found = earlier.find(place); found != earlier.end())
            for (const Record& old : found->second)
                remove(old, folder);
    const std::vector<std::exception_ptr> errors = batch.commit();
    for (size_t index = 0; index < errors.size(); ++index)
        if (errors[index])
            warnings << cannotPutBack(*written[index], OperationErrors::localizedDescription(errors[index]));
    return warnings;
}

std::vector<Record> load(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    std::vector<std::string> names;
    if (!directory.isOpen() || fs.readDirectory(directory.get(), names) != 0)
        return {};
    std::vector<Record> records;
    for (const std::string& name : names) {
        const FileURL url = folder.appendingPathComponent(name);
        if (url.pathExtension() != extension)
            continue;
        if (auto record = readRecord<Record>(url))
            records.push_back(std::move(*record));
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.date > b.date; });
    return records;
}

void remove(const Record& record, const FileURL& folder)
{
    FileSystem::current().unlinkAt(AT_FDCWD, folder.appendingPathComponent(fileName(record.id)).c_str(), 0);
}

void remove(const std::vector<Record>& records, const FileURL& folder)
{
    if (records.empty())
        return;
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen())
        return;
    for (const Record& record : records)
        fs.unlinkAt(directory.get(), fileName(record.id).c_str(), 0);
}

int forget(const std::vector<FileURL>& places, const FileURL& folder)
{
    if (places.empty())
        return 0;
    std::unordered_set<std::string> touched;
    for (const FileURL& place : places)
        touched.insert(key(place));
    LeftTheTrash left;
    std::vector<Record> gone;
    for (Record& record : load(folder))
        if (touched.count(key(record.trashedAt)) && left(record))
            gone.push_back(std::move(record));
    remove(gone, folder);
    return int(gone.size());
}

void followRenames(const std::vector<std::pair<FileURL, FileURL>>& renames, const FileURL& folder)
{
    if (renames.empty())
        return;
    std::unordered_map<std::string, FileURL> newPlaces;
    for (const auto& [from, to] : renames)
        newPlaces.insert_or_assign(key(from), to);
    const std::vector<Record> records = load(folder);
    std::vector<Record> moved;
    std::unordered_map<std::string, bool> taken; // the new places
    for (const Record& record : records)
        if (const auto found = newPlaces.find(key(record.trashedAt)); found != newPlaces.end()) {
            moved.push_back(record);
            moved.back().trashedAt = found->second;
            taken[key(found->second)] = true;
        }
    if (moved.empty())
        return;
    try {
        DurableBatch batch(folder);
        for (const Record& record : moved)
            batch.add(fileName(record.id), JsonCoding::serialize(record.toJson()));
        for (const std::exception_ptr& error : batch.commit())
            if (error)
                return;
    } catch (...) {
        return;
    }
    // Records that named a new place before the rename describe items no longer there.
    for (const Record& record : records)
        if (taken.count(key(record.trashedAt)) && !newPlaces.count(key(record.trashedAt)))
            remove(record, folder);
}

int prune(const FileURL& folder)
{
    LeftTheTrash left;
    std::vector<Record> gone;
    for (Record& record : load(folder))
        if (left(record))
            gone.push_back(std::move(record));
    remove(gone, folder);
    return int(gone.size());
}

} // namespace qs::TrashJournal
