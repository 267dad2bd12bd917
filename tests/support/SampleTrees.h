#pragma once

#include <string>

namespace qs::test {

// Writes a small tree at path that exercises a copy: nested folders, a file larger than one
// copy step, an empty file, a symbolic link, a user extended attribute, unusual modes and a
// name that is not valid UTF-8. Times are set to fixed values with nanoseconds.
void makeSampleTree(const std::string& path, size_t bigFileSize = (5 << 20) / 2);

// Writes a file of size bytes with varying contents.
void writeLargeFile(const std::string& path, size_t size);

// Writes a 16 MiB file that is mostly holes: three short runs of data (at its start, at 5 MiB
// and at 9 MiB) and a hole up to its end.
void writeSparseFile(const std::string& path);
// The bytes the file system has given the item (st_blocks), a final link not followed.
long long allocatedBytes(const std::string& path);
// What a copy of a file with holes may take beyond its source: one extent's worth of blocks.
inline constexpr long long sparseCopySlack = 64 << 10;

} // namespace qs::test
