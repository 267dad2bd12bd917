#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qs {

// The raw facts of one `statx` call, kept as numbers: formatting happens only for what a
// view shows. Dates are seconds since 2001-01-01 UTC, the program's stored date encoding.
struct FileStatus {
    enum class Type { regular, directory, symbolicLink, other };

    Type type = Type::other;
    uint32_t mode = 0; // permission bits and file type as statx gives them
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    uint64_t linkCount = 0;
    int64_t size = 0; // logical size in bytes
    double modificationDate = 0;
    double accessDate = 0;
    double statusChangeDate = 0;
    std::optional<double> creationDate; // only where the file system records a birth time

    bool isDirectory() const { return type == Type::directory; }
    bool isRegular() const { return type == Type::regular; }
    bool isSymbolicLink() const { return type == Type::symbolicLink; }
};

enum class FollowLinks { no, yes };

// One statx of a byte path: with FollowLinks::no a final symbolic link is described itself
// (lstat), with yes its target (stat). Nothing when the call fails; `error` receives errno.
std::optional<FileStatus> readFileStatus(const std::string& path, FollowLinks follow, int* error = nullptr);
// The same for the item at `path` relative to the open folder dirFd.
std::optional<FileStatus> readFileStatusAt(int dirFd, const char* path, FollowLinks follow, int* error = nullptr);

// Whether anything (a dangling link included) exists at the path.
bool itemExists(const std::string& path);

// realpath(3) of a byte path: every link in the path resolved. Nothing when it fails.
std::optional<std::string> resolvedRealPath(const std::string& path);

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double secondsFromUnixEpochTo2001 = 978307200.0;

} // namespace qs
