#pragma once

#include "platform/foundation/FileURL.h"

#include <functional>
#include <string>
#include <vector>

namespace qs {

// One name read from a directory, with the type the directory entry gives (no stat).
struct DirectoryEntry {
    enum class Type { unknown, regular, directory, symbolicLink, other };
    std::string name; // bytes as stored; need not be valid UTF-8
    Type type = Type::unknown;
};

enum class HiddenFiles { skip, include };

// The entries of a directory in the order the file system returns them, "." and ".."
// left out; names beginning with "." only with HiddenFiles::include. Throws a posix
// Error (with the path) when the directory cannot be opened or read.
std::vector<DirectoryEntry> readDirectoryEntries(const std::string& path, HiddenFiles hidden);

// The URLs of a directory's entries; entries the directory marks as folders get directory
// URLs. Throws like readDirectoryEntries.
std::vector<FileURL> contentsOfDirectory(const FileURL& directory, HiddenFiles hidden);

// The same URLs handed to `take` a batch of at most batchSize at a time as the directory is
// read, so work on the first can start while the rest is read; `take` returns false to stop
// the reading. Throws like readDirectoryEntries.
void contentsOfDirectory(const FileURL& directory, HiddenFiles hidden, size_t batchSize,
    const std::function<bool(std::vector<FileURL>&& batch)>& take);

// Calls visit with each entry of the directory, in the order the file system returns them,
// until it returns false. Returns 0, or the errno that stopped the opening or the reading.
int visitDirectoryEntries(const std::string& path, HiddenFiles hidden, const std::function<bool(const DirectoryEntry&)>& visit);

// Whether a directory has at least one entry of the given visibility; stops at the first.
// False when it cannot be opened or read (`readable` tells which).
bool directoryHasEntries(const std::string& path, HiddenFiles hidden, bool* readable = nullptr);

} // namespace qs
