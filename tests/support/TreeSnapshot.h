#pragma once

#include <map>
#include <set>
#include <string>

namespace qs::test {

// A description of everything under a path, for comparing a tree before and after an
// operation: per relative path ("" for the root) its type, mode bits, modification time,
// a hash of the contents (files), target (links) and user extended attributes with their values.
using TreeSnapshot = std::map<std::string, std::string>;

// Empty when nothing exists at the path.
TreeSnapshot snapshotTree(const std::string& path, bool withTimes = true);

// Names in a folder (without "." and ".."), sorted.
std::map<std::string, bool> folderEntries(const std::string& path);

// The names in a folder that are not the engine's staging folders, and how many are.
std::set<std::string> visibleNames(const std::string& folder);
size_t stagingCount(const std::string& folder);

// Whether anything, a dangling link included, is at the path.
bool exists(const std::string& path);

} // namespace qs::test
