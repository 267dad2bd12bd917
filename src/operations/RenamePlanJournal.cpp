#include "operations/RenamePlanJournal.h"

#include "app/AppIdentity.h"
#include "operations/JournalFiles.h"
#include "platform/files/PosixError.h"
#include "platform/foundation/ApplicationSupport.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace qs::RenamePlanJournal {

namespace {

using JsonCoding::Json;

// The journal is private to its user.
constexpr mode_t kFileMode = 0600;
// A plan holds three URLs per item; this leaves room for hundreds of thousands of items, and a
// file far beyond it is no plan of ours and is not read.
constexpr size_t kLargestPlanFile = 256 << 20;
// Bytes read per call.
constexpr size_t kReadChunk = 1 << 20;
// A plan is written under this hidden name first and renamed onto its own name once whole.
constexpr const char* kPartialSuffix = ".partial";

std::optional<std::string> readAll(int fd)
{
    std::string contents;
    std::string buffer(kReadChunk, '\0');
    for (;;) {
        const ssize_t count = FileSystem::current().read(fd, buffer.data(), buffer.size());
        if (count < 0 || contents.size() + size_t(count) > kLargestPlanFile)
            return std::nullopt;
        if (count == 0)
            return contents;
        contents.append(buffer.data(), size_t(count));
    }
}

// Opens a plan's file and takes its lock without waiting; nothing when a running batch holds
// it or the file is gone.
FileDescriptor lockedIfLeftBehind(const FileURL& url)
{
    FileDescriptor file(FileSystem::current().openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return file;
}

bool isPartialPlan(const std::string& name)
{
    const std::string suffix = std::string(".") + JournalFiles::extension + kPartialSuffix;
    return name.size() > suffix.size() + 1 && name[0] == '.'
        && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

Json Record::toJson() const
{
    Json list = Json::array();
    for (const Item& item : items)
        list.push_back(Json {
            {"old", JsonCoding::encodeURL(item.oldURL)},
            {"working", JsonCoding::encodeURL(item.workingURL)},
            {"new", JsonCoding::encodeURL(item.newURL)},
            {"inode", item.inode},
        });
    return Json {
        {"id", JsonCoding::encodeUUID(id)},
        {"date", JsonCoding::encodeDate(date)},
        {"items", std::move(list)},
    };
}

Record Record::fromJson(const Json& json)
{
    JsonCoding::requireObject(json, "rename plan");
    Record record;
    record.id = JsonCoding::requireUUID(json, "id");
    record.date = JsonCoding::requireDouble(json, "date");
    for (const Json& entry : JsonCoding::requireArray(json, "items")) {
        JsonCoding::requireObject(entry, "rename plan item");
        const auto inode = JsonCoding::decodeUInt64(JsonCoding::requireMember(entry, "inode"));
        if (!inode)
            throw JsonCoding::DecodingError("rename plan item: inode is no unsigned integer");
        record.items.push_back({JsonCoding::requireURL(entry, "old"), JsonCoding::requireURL(entry, "working"),
            JsonCoding::requireURL(entry, "new"), *inode});
    }
    return record;
}

void Handle::remove()
{
    if (!lock_.isOpen())
        return;
    FileSystem::current().unlinkAt(AT_FDCWD, url_.c_str(), 0);
    lock_.reset();
}

FileURL defaultDirectory()
{
    return ApplicationSupport::folder(AppIdentity::bundleIdentifier).appendingPathComponent(std::string(folderName), true);
}

Handle save(const Record& record, const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    JournalFiles::makeFolders(folder);
    const std::string name = JournalFiles::fileName(record.id);
    const FileURL target = folder.appendingPathComponent(name);
    const FileURL partial = folder.appendingPathComponent("." + name + kPartialSuffix);
    FileDescriptor file(fs.openAt(AT_FDCWD, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!file.isOpen())
        throwPosixError(errno, partial.path());
    try {
        // Locked before the plan can be seen under its own name, so that no launch's recovery
        // ever takes the plan of a batch that is running. The descriptor is closed on exec, so
        // a program started meanwhile does not keep the lock alive after a crash.
        if (::flock(file.get(), LOCK_EX) != 0)
            throwPosixError(errno, partial.path());
        JournalFiles::writeAll(file.get(), JsonCoding::serialize(record.toJson()), partial);
        if (fs.fsync(file.get()) != 0)
            throwPosixError(errno, partial.path());
        if (fs.renameAt(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), 0) != 0)
            throwPosixError(errno, target.path());
    } catch (...) {
        fs.unlinkAt(AT_FDCWD, partial.c_str(), 0);
        throw;
    }
    Handle handle(target, std::move(file));
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (!directory.isOpen() || fs.fsync(directory.get()) != 0) {
        const int error = errno;
        handle.remove();
        throwPosixError(error, folder.path());
    }
    return handle;
}

std::vector<LeftBehind> leftBehind(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    std::vector<std::string> names;
    if (!directory.isOpen() || fs.readDirectory(directory.get(), names) != 0)
        return {};
    std::vector<LeftBehind> plans;
    for (const std::string& name : names) {
        const FileURL url = folder.appendingPathComponent(name);
        const bool partial = isPartialPlan(name);
        if (!partial && (name[0] == '.' || url.pathExtension() != JournalFiles::extension))
            continue;
        FileDescriptor lock = lockedIfLeftBehind(url);
        if (!lock.isOpen())
            continue;
        if (partial) {
            // Its batch stopped before the plan was whole, so before any item moved.
            fs.unlinkAt(AT_FDCWD, url.c_str(), 0);
            continue;
        }
        const auto text = readAll(lock.get());
        auto record = text ? JournalFiles::decodeRecord<Record>(*text) : std::nullopt;
        if (record)
            plans.push_back({std::move(*record), Handle(url, std::move(lock))});
    }
    std::stable_sort(plans.begin(), plans.end(),
        [](const LeftBehind& a, const LeftBehind& b) { return a.record.date < b.record.date; });
    return plans;
}

} // namespace qs::RenamePlanJournal
