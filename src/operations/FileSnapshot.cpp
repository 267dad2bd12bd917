#include "operations/FileSnapshot.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs {

namespace {

// Seconds from the Unix epoch to 2001-01-01 UTC, the origin of stored dates.
constexpr int64_t kReferenceDateOffset = 978307200;
// The mode's low twelve bits: permissions, set-user-ID, set-group-ID, sticky.
constexpr mode_t kPermissionBits = 07777;
// Entry paths are stored percent-encoded, so that names which are not UTF-8 keep their bytes
// through the JSON writer; snapshots stored before that carry no such member and hold the
// paths as plain text.
constexpr const char* kKeyEncodingMember = "keys";
constexpr const char* kPercentEncoding = "percent";

const std::string& typeName(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return FileSnapshot::typeDirectory;
    case S_IFREG: return FileSnapshot::typeRegular;
    case S_IFLNK: return FileSnapshot::typeSymbolicLink;
    case S_IFSOCK: return FileSnapshot::typeSocket;
    case S_IFCHR: return FileSnapshot::typeCharacterSpecial;
    case S_IFBLK: return FileSnapshot::typeBlockSpecial;
    default: return FileSnapshot::typeUnknown; // named pipes have no name of their own
    }
}

double referenceDate(const struct timespec& time)
{
    return double(int64_t(time.tv_sec) - kReferenceDateOffset) + double(time.tv_nsec) * 1e-9;
}

FileSnapshot::Entry entryOf(const struct stat& status)
{
    FileSnapshot::Entry entry;
    entry.device = uint64_t(status.st_dev);
    entry.inode = uint64_t(status.st_ino);
    entry.size = uint64_t(status.st_size);
    entry.modified = referenceDate(status.st_mtim);
    entry.permissions = uint64_t(status.st_mode & kPermissionBits);
    entry.type = typeName(status.st_mode);
    return entry;
}

// One item's entry, read by path without following a final symbolic link.
FileSnapshot::Entry readEntry(const FileURL& url)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, url.path());
    return entryOf(status);
}

// The entry of the item of that name in an open folder.
FileSnapshot::Entry readEntryAt(int folderFd, const FileURL& folder, const std::string& name)
{
    struct stat status {};
    if (FileSystem::current().statAt(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwPosixError(errno, folder.appendingPathComponent(name).path());
    return entryOf(status);
}

FileDescriptor openFolder(const FileURL& url)
{
    FileDescriptor folder(FileSystem::current().openAt(AT_FDCWD, url.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!folder.isOpen())
        throwPosixError(errno, url.path());
    return folder;
}

// Every name in the folder, hidden ones included.
std::vector<std::string> namesIn(const FileDescriptor& folder, const FileURL& url)
{
    std::vector<std::string> names;
    if (FileSystem::current().readDirectory(folder.get(), names) != 0)
        throwPosixError(errno, url.path());
    return names;
}

std::vector<std::string> listFolder(const FileURL& url)
{
    return namesIn(openFolder(url), url);
}

FileSnapshot shallowCapture(const FileURL& url)
{
    FileSnapshot snapshot;
    snapshot.entries[""] = readEntry(url);
    for (const std::string& name : listFolder(url))
        snapshot.entries["/" + name] = readEntry(url.appendingPathComponent(name));
    snapshot.shallow = true;
    return snapshot;
}

} // namespace

FileSnapshot FileSnapshot::capture(const FileURL& url, int maximumEntries)
{
    struct Folder {
        FileURL url;
        std::string relativePath;
    };
    const size_t limit = size_t(std::max(maximumEntries, 0));
    FileSnapshot snapshot;
    const Entry& root = snapshot.entries[""] = readEntry(url);
    if (snapshot.entries.size() > limit)
        return shallowCapture(url);
    if (root.type != typeDirectory)
        return snapshot; // links, files and the rest are not looked into
    // Each folder is opened once and its items are read relative to it: the kernel then walks
    // no full path per item, which is most of the cost of a capture of many small files.
    std::vector<Folder> folders{{url, std::string()}};
    while (!folders.empty()) {
        const Folder folder = std::move(folders.back());
        folders.pop_back();
        const FileDescriptor fd = openFolder(folder.url);
        const std::vector<std::string> names = namesIn(fd, folder.url);
        // Every item found so far: the tree is known to be at least this big.
        if (snapshot.entries.size() + names.size() > limit)
            return shallowCapture(url);
        for (const std::string& name : names) {
            const std::string relativePath = folder.relativePath + "/" + name;
            const Entry& entry = snapshot.entries[relativePath] = readEntryAt(fd.get(), folder.url, name);
            if (entry.type == typeDirectory)
                folders.push_back({folder.url.appendingPathComponent(name), relativePath});
        }
    }
    return snapshot;
}

bool FileSnapshot::matches(const FileSnapshot& other, bool ignoringDevice) const
{
    if (!ignoringDevice)
        return *this == other;
    if (entries.size() != other.entries.size() || shallow.value_or(false) != other.shallow.value_or(false))
        return false;
    for (const auto& [key, theirs] : other.entries) {
        const auto found = entries.find(key);
        if (found == entries.end())
            return false;
        const Entry& ours = found->second;
        if (ours.inode != theirs.inode || ours.size != theirs.size || ours.modified != theirs.modified
            || ours.permissions != theirs.permissions || ours.type != theirs.type)
            return false;
    }
    return true;
}

std::optional<std::pair<uint64_t, std::string>> FileSnapshot::rootIdentity() const
{
    const auto found = entries.find("");
    if (found == entries.end())
        return std::nullopt;
    return std::make_pair(found->second.inode, found->second.type);
}

JsonCoding::Json FileSnapshot::toJson() const
{
    using JsonCoding::Json;
    Json encodedEntries = Json::object();
    for (const auto& [key, entry] : entries) {
        encodedEntries[percentEncodePath(key)] = Json{
            {"device", entry.device},
            {"inode", entry.inode},
            {"size", entry.size},
            {"modified", JsonCoding::encodeDate(entry.modified)},
            {"permissions", entry.permissions},
            {"type", entry.type},
        };
    }
    Json json{{"entries", std::move(encodedEntries)}, {kKeyEncodingMember, kPercentEncoding}};
    if (shallow)
        json["shallow"] = *shallow;
    return json;
}

namespace {

uint64_t requireUInt64(const JsonCoding::Json& object, const char* key)
{
    const auto value = JsonCoding::decodeUInt64(JsonCoding::requireMember(object, key));
    if (!value)
        throw JsonCoding::DecodingError(std::string("\"") + key + "\" is not an unsigned integer");
    return *value;
}

// Whether the entries' paths are percent-encoded (false for a snapshot stored before they were).
bool keysArePercentEncoded(const JsonCoding::Json& snapshot)
{
    const JsonCoding::Json* encoding = JsonCoding::optionalMember(snapshot, kKeyEncodingMember);
    if (!encoding)
        return false;
    if (!encoding->is_string() || encoding->get<std::string>() != kPercentEncoding)
        throw JsonCoding::DecodingError(std::string("\"") + kKeyEncodingMember + "\" is not \"" + kPercentEncoding + "\"");
    return true;
}

} // namespace

FileSnapshot FileSnapshot::fromJson(const JsonCoding::Json& json)
{
    using namespace JsonCoding;
    requireObject(json, "snapshot");
    const Json& encodedEntries = requireObject(requireMember(json, "entries"), "\"entries\"");
    const bool percentEncoded = keysArePercentEncoded(json);
    FileSnapshot snapshot;
    for (const auto& [storedKey, value] : encodedEntries.items()) {
        std::optional<std::string> key = percentEncoded ? percentDecode(storedKey) : storedKey;
        if (!key)
            throw DecodingError("an entry's path has a malformed escape");
        requireObject(value, "an entry");
        Entry entry;
        entry.device = requireUInt64(value, "device");
        entry.inode = requireUInt64(value, "inode");
        entry.size = requireUInt64(value, "size");
        entry.modified = requireDouble(value, "modified");
        entry.permissions = requireUInt64(value, "permissions");
        entry.type = requireString(value, "type").toStdString();
        snapshot.entries[*key] = std::move(entry);
    }
    if (const Json* shallow = optionalMember(json, "shallow"); shallow && !shallow->is_null()) {
        const auto flag = decodeBool(*shallow);
        if (!flag)
            throw DecodingError("\"shallow\" is not a boolean");
        snapshot.shallow = *flag;
    }
    return snapshot;
}

} // namespace qs
