#pragma once

#include <string>

namespace qs::test {

// Writes a small tree at path that exercises a copy: nested folders, a file larger than one
// copy step, an empty file, a symbolic link, a user extended attribute, unusual modes and a
// name that is not valid UTF-8. Times are set to fixed values with nanoseconds.
void makeSampleTree(const std::string& path, size_t bigFileSize = (5 << 20) / 2);

// Writes a file of size bytes with varying contents.
void writeLargeFile(const std::string& path, size_t size);

} // namespace qs::test
