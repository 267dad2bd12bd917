#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace qs {

// Adds up what a set of items occupies on disk, as du does: the blocks of every file and folder,
// a file with several hard links once, never following a symbolic link; and says the result in
// one line.
namespace FolderSize {

struct Total {
    std::int64_t files = 0;          // everything that is not a directory, links included
    std::int64_t folders = 0;        // directories entered or attempted, roots included
    std::int64_t allocatedBytes = 0; // blocks on disk of the counted files and folders
    std::int64_t logicalBytes = 0;   // sizes of the counted files
    std::int64_t unreadable = 0;     // items whose facts could not be read, folders not listed
    bool cancelled = false;

    friend bool operator==(const Total&, const Total&) = default;
};

using Progress = std::function<void(const Total&)>;
using CancellationCheck = std::function<bool()>;

// How the walk opens a folder for listing (openat semantics, returning a descriptor or -1
// with errno set). Tests replace it to refuse a folder, as file modes cannot refuse root.
using OpenDirectory = std::function<int(int parentDescriptor, const char* name)>;

// Walks the roots (files or folders) on a few threads of its own and returns the total.
// Meant for a background task: `progress` is called on the calling thread at most every 0.1
// seconds with the running total, and exactly once more with the final total, also when the
// walk was cancelled. `isCancelled` is asked by the walking threads before each entry and by
// the calling thread about ten times a second, so it must be safe on any thread; once it
// answers true no further entry is read and the total says cancelled. Files are looked at
// through FileSystem::current().
Total measure(const std::vector<FileURL>& roots, const Progress& progress = {},
    const CancellationCheck& isCancelled = {}, const OpenDirectory& openDirectory = {});

// "2 KB on disk (10 bytes), 1 file in 1 folder", with "So far …", "At least … — stopped
// before it finished" and "At least … — N items could not be read" for the other states.
QString describe(const Total& total, bool finished);

} // namespace FolderSize

} // namespace qs
