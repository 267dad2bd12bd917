#pragma once

#include <cstdint>
#include <string>

namespace qs {

// Unpacks a verified release archive (tar, compressed or not) into a fresh staging folder,
// refusing anything that could write outside it or smuggle privileges in: absolute paths,
// "..", hard links, links that point out or are passed through, devices, FIFOs and sockets.
// Set-id bits and owners are dropped. destination is a path without links. Throws UpdateError("extract failed: ...").
namespace ReleaseArchive {

struct Limits {
    int64_t maximumEntries = 100000;
    int64_t maximumBytes = int64_t(2) << 30;
};

void extract(int fd, const std::string& destination, const Limits& limits = {});

} // namespace ReleaseArchive

} // namespace qs
