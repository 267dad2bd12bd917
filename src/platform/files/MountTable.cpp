/*
 * Turns mount table text into entries and finds the one a path belongs to. read() fetches the
 * text, parse() cuts it into lines and fields, and entryContaining() searches the result. Nothing
 * is cached between calls: the entries are a snapshot, and later mounts show only after reading
 * and parsing again.
 */
#include "platform/files/MountTable.h"

#include <array>
#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

namespace qs::MountTable {

namespace {

// The fields are views into line, so they must not outlive its text. Runs of spaces yield no empty
// fields.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        const size_t end = line.find(' ', start);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start)
            fields.push_back(line.substr(start, stop - start));
        start = stop + 1;
    }
    return fields;
}

// Succeeds only if the number fills the whole text: "12" passes, while "12x" and an empty field
// fail.
template <typename Number>
bool parseNumber(std::string_view text, Number& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// Fields: id parent major:minor root mount-point options [optional...] - type source super-options
std::optional<MountEntry> parseLine(std::string_view line)
{
    const std::vector<std::string_view> fields = splitFields(line);
    // The optional fields vary in number, so the "-" is searched for, starting just after the six
    // fixed fields. With none it sits at index 6, with two at index 8.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    // Type and source must follow the "-". A line without one leaves separator at or past the end
    // and is refused here too, which keeps the indexing below in range.
    if (fields.size() < 6 || separator + 2 >= fields.size())
        return std::nullopt;

    MountEntry entry;
    const std::string_view device = fields[2];
    const size_t colon = device.find(':');
    if (!parseNumber(fields[0], entry.mountID) || !parseNumber(fields[1], entry.parentID)
        || colon == std::string_view::npos || !parseNumber(device.substr(0, colon), entry.major)
        || !parseNumber(device.substr(colon + 1), entry.minor))
        return std::nullopt;
    // Decoding comes after the split, so a space written as \040 cannot break a path into two
    // fields.
    entry.root = unescape(fields[3]);
    entry.mountPoint = unescape(fields[4]);
    entry.mountOptions = std::string(fields[5]);
    entry.fileSystemType = unescape(fields[separator + 1]);
    entry.source = unescape(fields[separator + 2]);
    if (separator + 3 < fields.size())
        entry.superOptions = std::string(fields[separator + 3]);
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/')
        return std::nullopt;
    return entry;
}

} // namespace

std::string unescape(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is kept as it stands. The bound still
        // admits an escape that ends the field.
        const bool escaped = field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1])
            && isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3]);
        if (escaped) {
            // Each digit gives three bits: \040 becomes 0 + 4 * 8 + 0 = 32, a space.
            out.push_back(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<MountEntry> parse(std::string_view text)
{
    std::vector<MountEntry> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (auto entry = parseLine(text.substr(start, end - start)))
            entries.push_back(std::move(*entry));
        // For a last line without a line break this lands one past the end, which ends the loop.
        start = end + 1;
    }
    return entries;
}

std::optional<std::string> read(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    // The kernel generates the table on the fly and reports size 0, so read until the end.
    std::array<char, 16384> buffer {};
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        // A failure midway drops what was read so far, so a caller never takes a partial table for
        // a whole one.
        if (count < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        text.append(buffer.data(), size_t(count));
    }
    ::close(fd);
    return text;
}

bool isPseudoFileSystem(std::string_view type)
{
    // Names must match exactly, so a FUSE type needs its full "fuse." form. "fuse.gvfsd-fuse" is
    // in the network list as well, so one type can satisfy both tests.
    static constexpr std::string_view pseudo[] = {"autofs", "binfmt_misc", "bpf", "cgroup", "cgroup2", "configfs",
        "debugfs", "devpts", "devtmpfs", "efivarfs", "fusectl", "hugetlbfs", "mqueue", "nsfs", "nfsd", "overlay",
        "proc", "pstore", "ramfs", "rpc_pipefs", "securityfs", "selinuxfs", "sysfs", "tmpfs", "tracefs",
        "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse"};
    for (std::string_view name : pseudo)
        if (type == name)
            return true;
    return false;
}

bool isNetworkFileSystem(std::string_view type)
{
    static constexpr std::string_view network[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p",
        "ceph", "glusterfs", "lustre", "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs",
        "fuse.afpfs", "fuse.glusterfs", "fuse.davfs2", "fuse.gvfsd-fuse"};
    for (std::string_view name : network)
        if (type == name)
            return true;
    return false;
}

namespace {

// Whether the mount point is the path or one of its ancestors.
bool contains(const std::string& mountPoint, const std::string& path)
{
    // The root needs its own case: the test below looks for a slash after the prefix, and in
    // "/home" the character after "/" is "h".
    if (mountPoint == "/")
        return true;
    // The slash check keeps "/mnt/a" from claiming "/mnt/ab", while "/mnt/a" itself and "/mnt/a/b"
    // match.
    return path.compare(0, mountPoint.size(), mountPoint) == 0
        && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

std::optional<MountEntry> entryContaining(const std::vector<MountEntry>& entries, const std::string& path)
{
    const MountEntry* found = nullptr;
    // All matches are prefixes of the same path, so the longest is the deepest. The >= lets a
    // later entry replace an earlier one at the same mount point.
    for (const MountEntry& entry : entries)
        if (contains(entry.mountPoint, path) && (!found || entry.mountPoint.size() >= found->mountPoint.size()))
            found = &entry;
    return found ? std::optional<MountEntry>(*found) : std::nullopt;
}

bool isOnNetworkMount(const std::vector<MountEntry>& entries, const std::string& path)
{
    const std::optional<MountEntry> entry = entryContaining(entries, path);
    return entry && isNetworkFileSystem(entry->fileSystemType);
}

} // namespace qs::MountTable
