#include "operations/ReplacementJournal.h"

#include "app/AppIdentity.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"
#include "platform/foundation/ApplicationSupport.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::ReplacementJournal {

namespace {

using JsonCoding::Json;

// The journal is private to its user.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// A record is small except for its snapshot, which the 20000-entry limit keeps to a few MiB;
// a file far beyond that is no record of ours and is not read.
constexpr size_t kLargestRecordFile = 64 << 20;
// Bytes read per call.
constexpr size_t kReadChunk = 1 << 20;
constexpr const char* kExtension = "json";
// Written first and renamed over the record's file; never named *.json, so never loaded.
constexpr const char* kTemporarySuffix = ".partial";

std::string fileName(const Record& record)
{
    return record.id.toString(QUuid::WithoutBraces).toUpper().toStdString() + "." + kExtension;
}

void makeFolders(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    struct stat status {};
    if (fs.statAt(AT_FDCWD, folder.c_str(), &status, 0) == 0) {
        if (!S_ISDIR(status.st_mode))
            throwPosixError(ENOTDIR, folder.path());
        return;
    }
    if (!folder.isRoot())
        makeFolders(folder.deletingLastPathComponent());
    if (fs.mkdirAt(AT_FDCWD, folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
        throwPosixError(errno, folder.path());
}

void writeAll(int fd, const std::string& data, const FileURL& url)
{
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = FileSystem::current().write(fd, data.data() + written, data.size() - written);
        if (count <= 0)
            throwPosixError(count == 0 ? EIO : errno, url.path());
        written += size_t(count);
    }
}

// Writes data under name in folder so that the name only ever shows a whole file, and the file
// and its name are on the disk when this returns.
void writeDurably(const FileURL& folder, const std::string& name, const std::string& data)
{
    FileSystem& fs = FileSystem::current();
    const FileURL target = folder.appendingPathComponent(name);
    const FileURL temporary = folder.appendingPathComponent("." + name + kTemporarySuffix);
    try {
        FileDescriptor file(fs.openAt(AT_FDCWD, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, kFileMode));
        if (!file.isOpen())
            throwPosixError(errno, temporary.path());
        writeAll(file.get(), data, temporary);
        if (fs.fsync(file.get()) != 0 || file.closeChecked() != 0)
            throwPosixError(errno, temporary.path());
        if (fs.renameAt(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), 0) != 0)
            throwPosixError(errno, target.path());
    } catch (...) {
        fs.unlinkAt(AT_FDCWD, temporary.c_str(), 0);
        throw;
    }
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (!directory.isOpen() || fs.fsync(directory.get()) != 0)
        throwPosixError(errno, folder.path());
}

std::optional<std::string> readFile(const FileURL& url)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor file(fs.openAt(AT_FDCWD, url.c_str(), O_RDONLY));
    if (!file.isOpen())
        return std::nullopt;
    std::string contents;
    std::string buffer(kReadChunk, '\0');
    for (;;) {
        const ssize_t count = fs.read(file.get(), buffer.data(), buffer.size());
        if (count < 0 || contents.size() + size_t(count) > kLargestRecordFile)
            return std::nullopt;
        if (count == 0)
            return contents;
        contents.append(buffer.data(), size_t(count));
    }
}

std::optional<Record> readRecord(const FileURL& url)
{
    const auto text = readFile(url);
    const auto json = text ? JsonCoding::parse(*text) : std::nullopt;
    if (!json)
        return std::nullopt;
    try {
        return Record::fromJson(*json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<FileURL> optionalURL(const Json& object, const char* key)
{
    const Json* member = JsonCoding::optionalMember(object, key);
    if (!member || member->is_null())
        return std::nullopt;
    const auto url = JsonCoding::decodeURL(*member);
    if (!url)
        throw JsonCoding::DecodingError(std::string("\"") + key + "\" is not a file URL");
    return url;
}

FileURL requireURL(const Json& object, const char* key)
{
    const auto url = optionalURL(object, key);
    if (!url)
        throw JsonCoding::DecodingError(std::string("missing key \"") + key + "\"");
    return *url;
}

} // namespace

Json Record::toJson() const
{
    Json json{
        {"id", JsonCoding::encodeUUID(id)},
        {"date", JsonCoding::encodeDate(date)},
        {"source", JsonCoding::encodeURL(source)},
        {"destination", JsonCoding::encodeURL(destination)},
        {"copying", copying},
        {"state", JsonCoding::encodeString(state)},
    };
    if (displaced)
        json["displaced"] = JsonCoding::encodeURL(*displaced);
    if (displacedSnapshot)
        json["displacedSnapshot"] = displacedSnapshot->toJson();
    return json;
}

Record Record::fromJson(const Json& json)
{
    JsonCoding::requireObject(json, "record");
    Record record;
    const auto id = JsonCoding::decodeUUID(JsonCoding::requireMember(json, "id"));
    if (!id)
        throw JsonCoding::DecodingError("\"id\" is not a UUID");
    record.id = *id;
    record.date = JsonCoding::requireDouble(json, "date");
    record.source = requireURL(json, "source");
    record.destination = requireURL(json, "destination");
    record.copying = JsonCoding::requireBool(json, "copying");
    record.displaced = optionalURL(json, "displaced");
    record.state = JsonCoding::requireString(json, "state");
    if (const Json* snapshot = JsonCoding::optionalMember(json, "displacedSnapshot"); snapshot && !snapshot->is_null())
        record.displacedSnapshot = FileSnapshot::fromJson(*snapshot);
    return record;
}

FileURL standardFolder()
{
    return ApplicationSupport::folder(AppIdentity::bundleIdentifier).appendingPathComponent(std::string(folderName), true);
}

void save(const Record& record, const FileURL& folder)
{
    makeFolders(folder);
    writeDurably(folder, fileName(record), JsonCoding::serialize(record.toJson()));
}

std::vector<Record> load(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    struct stat status {};
    if (fs.statAt(AT_FDCWD, folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return {};
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    std::vector<std::string> names;
    if (!directory.isOpen() || fs.readDirectory(directory.get(), names) != 0)
        throwPosixError(errno, folder.path());

    std::vector<Record> records;
    for (const std::string& name : names) {
        const FileURL url = folder.appendingPathComponent(name);
        if (url.pathExtension() != kExtension)
            continue;
        if (auto record = readRecord(url))
            records.push_back(std::move(*record));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.date > b.date; });
    return records;
}

void remove(const Record& record, const FileURL& folder)
{
    FileSystem::current().unlinkAt(AT_FDCWD, folder.appendingPathComponent(fileName(record)).c_str(), 0);
}

int prune(double olderThan, const FileURL& folder, double now)
{
    std::vector<Record> records;
    try {
        records = load(folder);
    } catch (...) {
        return 0;
    }
    int removed = 0;
    for (const Record& record : records) {
        const bool finished = record.state == State::completed || record.state == State::rolledBack;
        if (finished && now - record.date > olderThan) {
            remove(record, folder);
            ++removed;
        }
    }
    return removed;
}

} // namespace qs::ReplacementJournal
