#include "platform/files/VolumeFacts.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

} // namespace

TEST(VolumeFacts, NamesTheFileSystemsHere)
{
    EXPECT_EQ(VolumeFacts::fileSystemType(url("/dev/shm")), "tmpfs");
    EXPECT_TRUE(VolumeFacts::keepsPosixMetadata(url("/dev/shm")));
    EXPECT_EQ(VolumeFacts::fileSystemType(url("/nonexistent/path")), "");
    EXPECT_FALSE(VolumeFacts::keepsPosixMetadata(url("/nonexistent/path")));
    EXPECT_EQ(VolumeFacts::fileSystemType(url("/proc")), "unknown");
}
