#pragma once

#include "platform/foundation/FileURL.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qs::StagingFolders {

// Every staging folder of the engine, and nothing else, has a name beginning with this; the
// folder listing hides such names.
inline constexpr const char* prefix = ".quillstack-operation-";
// Staging folders are private to the user who runs the operation.
inline constexpr unsigned folderMode = 0700;
// A staging folder not in use by this process is removed by the sweep once it is older than
// this: a day, far longer than any operation that could still be filling it from another run.
inline constexpr double abandonedAge = 86400;

// The staging folders in use by operations of this process (standardized paths), guarded by
// lock(). Hold the lock only for one insert, removal or test, never during file-system work.
std::mutex& lock();
std::set<std::string>& active();

// One insert, removal or membership test under lock().
void insert(const FileURL& folder);
void remove(const FileURL& folder);
bool isActive(const FileURL& folder);

// parent + prefix + a new upper-case UUID (58 characters in all).
FileURL newFolderURL(const FileURL& parent);
bool isStagingName(const std::string& name);

// Creates a staging folder in parent (no intermediate folders, mode 0700). Throws the POSIX
// error of mkdir.
void create(const FileURL& folder);

// Seconds since 2001-01-01 UTC, the date scale the engine compares.
double now();

// Removes abandoned staging folders among the raw entries of one folder: names with the
// prefix, not in active(), whose modification date is more than olderThan seconds before now.
// Answers the removed URLs in input order; every failure skips the item.
std::vector<FileURL> sweep(const std::vector<FileURL>& entries, double olderThan, double now);

} // namespace qs::StagingFolders
