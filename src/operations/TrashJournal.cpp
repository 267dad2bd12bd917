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
    for (const TrashedItem& item : trashed) {
        try {
            const auto stored = snapshots.find(key(item.trashedAt));
            const FileSnapshot snapshot = stored != snapshots.end()
                ? stored->second
                : FileSnapshot::capture(item.trashedAt, FileSnapshot::standardMaximumEntries);
            for (const Record& old : load(folder))
                if (key(old.trashedAt) == key(item.trashedAt))
                    remove(old, folder);
            const Record made{QUuid::createUuid(), date, item.original, item.trashedAt, snapshot};
            makeFolders(folder);
            writeDurably(folder, fileName(made.id), JsonCoding::serialize(made.toJson()));
        } catch (...) {
            warnings << cannotPutBack(item, OperationErrors::localizedDescription(std::current_exception()));
        }
    }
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

int prune(const FileURL& folder)
{
    int removed = 0;
    for (const Record& record : load(folder)) {
        if (entryExists(record.trashedAt))
            continue;
        // The folder that holds the items of that trash; missing while its drive is away.
        if (!isFolder(record.trashedAt.deletingLastPathComponent()))
            continue;
        remove(record, folder);
        ++removed;
    }
    return removed;
}

} // namespace qs::TrashJournal
