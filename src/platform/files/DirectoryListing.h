#pragma once

#include "platform/files/FileDescriptor.h"
#include "platform/foundation/FileURL.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// Opens a folder for reading its entries, whatever the length of its path. Throws like
// readDirectoryEntries when it cannot be opened.
FileDescriptor openDirectory(const FileURL& directory);

// A run of a folder's entries as read: their names back to back in one buffer, each with
// whether the folder marks it as a folder. Reading a large folder allocates once per batch,
// not once per entry.
class DirectoryBatch {
public:
    void reserve(size_t entries, size_t nameBytes);
    void append(std::string_view name, bool isDirectory);
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string_view name(size_t i) const { return std::string_view(names_).substr(entries_[i].start, entries_[i].length); }
    bool isDirectory(size_t i) const { return entries_[i].isDirectory; }

private:
    struct Entry {
        uint32_t start;
        uint32_t length;
        bool isDirectory;
    };
    std::string names_;
    std::vector<Entry> entries_;
};

// The entries of the folder open at folderFd (by openDirectory), handed to `take` a batch of at
// most batchSize at a time as the folder is read, so work on the first can start while the rest
// is read; `take` returns false to stop the reading. folderFd stays open, so the entries can be
// examined through it by name. Throws like readDirectoryEntries, naming `directory`.
void readDirectoryBatches(int folderFd, const FileURL& directory, HiddenFiles hidden, size_t batchSize,
    const std::function<bool(DirectoryBatch&& batch)>& take);

// Calls visit with each entry of the directory, in the order the file system returns them,
// until it returns false. Returns 0, or the errno that stopped the opening or the reading.
int visitDirectoryEntries(const std::string& path, HiddenFiles hidden, const std::function<bool(const DirectoryEntry&)>& visit);

// Whether a directory has at least one entry of the given visibility; stops at the first.
// False when it cannot be opened or read (`readable` tells which).
bool directoryHasEntries(const std::string& path, HiddenFiles hidden, bool* readable = nullptr);

} // namespace qs
