#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// One line of the kernel's mount table (/proc/self/mountinfo), with the octal escapes of its
// path fields (\040 for a space, \011, \012, \134) decoded. Paths are bytes.
struct MountEntry {
    int mountID = 0;
    int parentID = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;         // the folder of the file system that is mounted here
    std::string mountPoint;   // where it is mounted, as an absolute path
    std::string mountOptions; // per-mount options ("rw,nosuid,relatime")
    std::string fileSystemType;
    std::string source;       // the device or share ("/dev/sdb1", "server:/export")
    std::string superOptions; // per-file-system options

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

namespace MountTable {

// The mount table of this process's mount namespace.
inline constexpr const char* systemPath = "/proc/self/mountinfo";

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parse(std::string_view text);
// Decodes the backslash-octal escapes the kernel writes in path fields.
std::string unescape(std::string_view field);
// Reads a mount table file whole; nothing when it cannot be read.
std::optional<std::string> read(const std::string& path = systemPath);

// Kernel and memory file systems that are no drive the user would think of.
bool isPseudoFileSystem(std::string_view fileSystemType);
// File systems whose data lives on another machine.
bool isNetworkFileSystem(std::string_view fileSystemType);

// The entry of the mount an absolute path lies on: the deepest mount point that is the path
// or one of its ancestors, the last-mounted of a stack; nothing when none is (an empty table).
// Compares paths only, so it never waits on the mount itself.
std::optional<MountEntry> entryContaining(const std::vector<MountEntry>& entries, const std::string& path);
// Whether the path lies on a network mount of the table.
bool isOnNetworkMount(const std::vector<MountEntry>& entries, const std::string& path);

} // namespace MountTable

} // namespace qs
