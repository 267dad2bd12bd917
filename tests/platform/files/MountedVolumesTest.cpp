#include "platform/files/MountedVolumes.h"
#include "support/FaultyFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qs {
namespace {

MountEntry mount(const std::string& mountPoint, const std::string& type, const std::string& source)
{
    MountEntry entry;
    entry.major = 0;
    entry.minor = 99;
    entry.mountPoint = mountPoint;
    entry.fileSystemType = type;
    entry.source = source;
    return entry;
}

TEST(MountedVolumes, NetworkAndUserSpaceMountPointsAreNeverLookedAt)
{
    // Every look at a mount point fails through the seam, as a hung share's would hang.
    struct Case {
        MountEntry entry;
        bool lookedAt; // only a kernel file system on a block device is looked at
    };
    const Case cases[] = {
        {mount("/mnt/nas", "nfs4", "nas.local:/export/media"), false},
        {mount("/mnt/office", "cifs", "//files/office"), false},
        {mount("/mnt/remote", "fuse.sshfs", "alex@host:"), false},
        {mount("/media/alex/Windows", "fuseblk", "/dev/quillery-test-none"), false},
        {mount("/mnt/photos", "fuse.someprogram", "someprogram"), false},
        {mount("/mnt/Archive", "ext4", "/dev/quillery-test-none"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.fileSystemType);
        test::FaultyFileSystem refusing;
        refusing.fail(FileCall::stat, 1, EIO, true);
        test::ScopedFileSystem installed(refusing);
        const std::optional<VolumeResourceValues> values = MountedVolumes::systemProbe(c.entry);
        EXPECT_EQ(refusing.calls(FileCall::stat), c.lookedAt ? 1 : 0);
        // A mount point that cannot be looked at leaves the volume's values unread.
        EXPECT_EQ(values.has_value(), !c.lookedAt);
    }
}

} // namespace
} // namespace qs
