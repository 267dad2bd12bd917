// Feeds arbitrary bytes as a release archive to the extraction: whatever it holds, nothing is
// written outside the staging folder.
#include "update/ReleaseArchive.h"
#include "update/ReleaseManifest.h"
#include "update/UpdateSwap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string root = [] {
        char pattern[] = "/tmp/quillery-fuzz-archive.XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    const std::string staging = root + "/staging";
    std::filesystem::create_directory(staging);
    const int fd = ::open("/tmp", O_TMPFILE | O_RDWR, 0600);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        try {
            qs::ReleaseArchive::extract(fd, staging, {1000, 1 << 24});
        } catch (const qs::UpdateError&) {
        }
    }
    ::close(fd);
    // The root holds the staging folder and nothing else.
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path() != staging)
            std::abort();
    qs::removeUpdateTree(staging);
    return 0;
}
