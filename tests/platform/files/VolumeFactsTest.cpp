/*
 * Checks what is reported about the volume holding a path: its type name, whether it keeps POSIX
 * metadata, and whether it takes user attributes. The first two are asked of real system paths;
 * the last runs against an injected file system that can refuse attribute calls and counts them.
 */
#include "platform/files/VolumeFacts.h"

#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/xattr.h>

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
    // A path that exists on a file system without a known name gives "unknown", while a missing
    // path gives an empty string.
    EXPECT_EQ(VolumeFacts::fileSystemType(url("/proc")), "unknown");
}

TEST(VolumeFacts, UserAttributesAreProbedOncePerVolumeAndOnlyRefusalsAreRemembered)
{
    struct Case {
        const char* what;
        int errnum; // what the probe's set answers; 0 lets it through
        bool takes;
        long attributeCalls; // for two questions on one volume; a probe that works sets and removes
    };
    const Case cases[] = {
        {"takes them", 0, true, 2},
        {"refuses them", EOPNOTSUPP, false, 1},
        {"fails otherwise", EACCES, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::FaultyFileSystem fs;
        if (c.errnum)
            fs.fail(FileCall::setxattr, 1, c.errnum, true);
        const test::ScopedFileSystem installed(fs);
        EXPECT_EQ(VolumeFacts::takesUserAttributes(dir.url()), c.takes);
        // A second folder on the same volume: after EOPNOTSUPP it adds no call (1 in all), after
        // EACCES it probes again (1 + 1 = 2).
        EXPECT_EQ(VolumeFacts::takesUserAttributes(FileURL::fromPath(dir.mkdir("other"), true)), c.takes);
        EXPECT_EQ(fs.calls(FileCall::setxattr), c.attributeCalls);
        char value[8];
        EXPECT_LT(::lgetxattr(dir.path().c_str(), "user.quillstack.probe", value, sizeof value), 0);
    }
}
