/*
 * Checks how mount table text becomes entries, how file system types are sorted into pseudo and
 * network ones, and how volumes are chosen from the entries. Text goes through MountTable::parse,
 * and MountedVolumes takes a table source and a probe, so most tests run on literal rows with a
 * stub probe and need no such devices. Two tests read the live table of the process and rely only
 * on its root mount. The volume roots are shared by the whole process, so the test that changes
 * them restores them.
 */
#include "platform/files/MountTable.h"
#include "platform/files/MountedVolumes.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(MountTable, ParsesFieldsWithAndWithoutOptionalTags)
{
    // The first row has two optional tags before the lone hyphen and the second has none. The
    // type, source and last options must therefore be found from the hyphen, not by counting
    // fields from the start.
    const std::string text = "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue\n"
                             "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n";
    const std::vector<MountEntry> entries = MountTable::parse(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountID, 36);
    EXPECT_EQ(entries[0].parentID, 35);
    EXPECT_EQ(entries[0].major, 98u);
    EXPECT_EQ(entries[0].minor, 0u);
    EXPECT_EQ(entries[0].root, "/mnt1");
    EXPECT_EQ(entries[0].mountPoint, "/mnt2");
    EXPECT_EQ(entries[0].mountOptions, "rw,noatime");
    EXPECT_EQ(entries[0].fileSystemType, "ext3");
    EXPECT_EQ(entries[0].source, "/dev/root");
    EXPECT_EQ(entries[0].superOptions, "rw,errors=continue");
    EXPECT_EQ(entries[1].mountPoint, "/");
    EXPECT_EQ(entries[1].fileSystemType, "ext4");
}

TEST(MountTable, SkipsMalformedLines)
{
    const std::string text = "garbage\n"
                             "1 2 3 / /a rw - ext4\n"             // no source
                             "x 2 8:1 / /b rw - ext4 /dev/sda1 rw\n" // id not a number
                             "5 1 8:1 / relative rw - ext4 /dev/sda1 rw\n"
                             "\n"
                             "6 1 8:1 / /ok rw - ext4 /dev/sda1 rw"; // no final newline
    // Each bad row is dropped alone and parsing goes on. The row with the mount point "relative"
    // has all its fields but no leading slash, and the last row counts although the text ends
    // without a newline.
    const std::vector<MountEntry> entries = MountTable::parse(text);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mountPoint, "/ok");
}

TEST(MountTable, DecodesOctalEscapes)
{
    struct Case {
        std::string field;
        std::string decoded;
    };
    // An escape is a backslash and three octal digits that give one byte: \040 is 4 * 8 = 32, a
    // space. Text that does not fit this form stays as written, such as \089, where 8 and 9 are
    // not octal digits.
    const Case cases[] = {
        {"/media/alex/KINGSTON\\040USB", "/media/alex/KINGSTON USB"},
        {"/mnt/tab\\011here", "/mnt/tab\there"},
        {"/mnt/new\\012line", "/mnt/new\nline"},
        {"/mnt/back\\134slash", "/mnt/back\\slash"},
        {"/mnt/end\\040", "/mnt/end "},
        {"/mnt/short\\04", "/mnt/short\\04"},   // too short to be an escape
        {"/mnt/not\\089octal", "/mnt/not\\089octal"},
        {"/mnt/caf\\303\\251", "/mnt/caf\xc3\xa9"}, // bytes of a UTF-8 name
    };
    for (const Case& c : cases)
        EXPECT_EQ(MountTable::unescape(c.field), c.decoded) << c.field;
}

TEST(MountTable, ReadsThisProcessTable)
{
    const std::optional<std::string> text = MountTable::read();
    ASSERT_TRUE(text.has_value());
    const std::vector<MountEntry> entries = MountTable::parse(*text);
    // The other rows differ from machine to machine, so only the root mount is looked for.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const MountEntry& e) { return e.mountPoint == "/"; }));
    EXPECT_FALSE(MountTable::read("/nonexistent/mountinfo").has_value());
}

TEST(MountTable, ClassifiesFileSystems)
{
    // FUSE types are told apart by their full name: fuse.gvfsd-fuse is pseudo, fuse.sshfs below is
    // a network type, and fuseblk is neither.
    for (const char* type : {"proc", "sysfs", "tmpfs", "cgroup2", "overlay", "fuse.gvfsd-fuse", "devpts"})
        EXPECT_TRUE(MountTable::isPseudoFileSystem(type)) << type;
    for (const char* type : {"ext4", "vfat", "exfat", "btrfs", "nfs4", "fuseblk"})
        EXPECT_FALSE(MountTable::isPseudoFileSystem(type)) << type;
    for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs"})
        EXPECT_TRUE(MountTable::isNetworkFileSystem(type)) << type;
    for (const char* type : {"ext4", "vfat", "fuseblk", "tmpfs"})
        EXPECT_FALSE(MountTable::isNetworkFileSystem(type)) << type;
}

TEST(MountTable, AFolderIsOnTheNetworkWhenTheMountItLiesOnIs)
{
    // The types as the mount table writes them, each mounted at /srv/share; a local stack
    // over /srv/stacked hides the network mount beneath it.
    const struct {
        const char* type;
        // The answer for a folder on such a mount. fuse.gvfsd-fuse is true here although it is
        // also a pseudo file system above: the two questions are separate.
        bool network;
    } cases[] = {{"nfs", true}, {"nfs4", true}, {"cifs", true}, {"smb3", true}, {"fuse.sshfs", true},
        {"fuse.gvfsd-fuse", true}, {"9p", true}, {"ext4", false}, {"tmpfs", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.type);
        const std::string text = std::string("27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                             "40 27 0:50 / /srv/share rw - ") + row.type + " server:/x rw\n"
            "41 27 0:51 / /srv/stacked rw - nfs4 server:/y rw\n"
            "42 41 0:52 / /srv/stacked rw - ext4 /dev/vdb rw\n";
        const std::vector<MountEntry> entries = MountTable::parse(text);
        EXPECT_EQ(MountTable::isOnNetworkMount(entries, "/srv/share"), row.network);
        // The entries alone decide, so the folder need not exist. Its nearest mount point above is
        // /srv/share, not the root, whose ext4 would say false.
        EXPECT_EQ(MountTable::isOnNetworkMount(entries, "/srv/share/deep/er"), row.network);
        EXPECT_FALSE(MountTable::isOnNetworkMount(entries, "/srv/shared")) << "a name that only begins alike";
        // Rows 41 and 42 share this mount point. Row 42 has 41 as its parent and so lies on top,
        // and its ext4 answers for the path.
        EXPECT_FALSE(MountTable::isOnNetworkMount(entries, "/srv/stacked/a"));
        EXPECT_FALSE(MountTable::isOnNetworkMount(entries, "/home"));
    }
    // With no entries there is no mount to lie on, and the answer is false.
    EXPECT_FALSE(MountTable::isOnNetworkMount({}, "/srv/share"));
}

TEST(MountedVolumes, VolumeRootsAreASettingMatchedStrictlyBelow)
{
    const std::vector<std::string> saved = MountedVolumes::volumeRoots();
    EXPECT_EQ(saved, (std::vector<std::string> {"/media/", "/run/media/", "/mnt/"}));
    EXPECT_TRUE(MountedVolumes::isUnderVolumeRoot("/media/alex/STICK"));
    EXPECT_TRUE(MountedVolumes::isUnderVolumeRoot("/mnt/nas"));
    // A root is not below itself, with or without its trailing slash.
    EXPECT_FALSE(MountedVolumes::isUnderVolumeRoot("/mnt/"));
    EXPECT_FALSE(MountedVolumes::isUnderVolumeRoot("/mnt"));
    EXPECT_FALSE(MountedVolumes::isUnderVolumeRoot("/mntx/a"));
    EXPECT_FALSE(MountedVolumes::isUnderVolumeRoot("/home"));

    // The new list replaces the old one, so /media no longer matches. The root is given without a
    // trailing slash and must still match whole components only, which /srv/drivesX checks.
    MountedVolumes::setVolumeRoots({"/srv/drives"});
    EXPECT_TRUE(MountedVolumes::isUnderVolumeRoot("/srv/drives/a"));
    EXPECT_FALSE(MountedVolumes::isUnderVolumeRoot("/srv/drivesX"));
    EXPECT_FALSE(MountedVolumes::isUnderVolumeRoot("/media/alex/STICK"));
    // The setting outlives this test, and later tests in the same process expect the defaults. The
    // checks above are EXPECTs, which do not return early, so this line is reached when one fails.
    MountedVolumes::setVolumeRoots(saved);
}

TEST(MountedVolumes, LeavesOutPseudoFileSystemsAndKeepsTheTopMostOfAStackedMount)
{
    const std::string text = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "2 1 0:5 / /proc rw - proc proc rw\n"
                             "3 1 8:17 / /mnt/disk rw - ext4 /dev/sdb1 rw\n"
                             "4 1 0:6 / /mnt/ram rw - tmpfs tmpfs rw\n"
                             "5 1 8:33 / /media/x rw - vfat /dev/sdc1 rw\n"
                             "6 3 8:49 / /mnt/disk rw - xfs /dev/sdd1 rw\n";
    // The stub gives values for every entry, so a volume missing from the list was left out
    // because of its row and not because a probe failed.
    const MountedVolumes volumes(MountedVolumes::tableText(text), [](const MountEntry&) {
        return std::optional<VolumeResourceValues>(VolumeResourceValues {});
    });
    const auto listed = volumes.volumes();
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> points;
    for (const MountedVolume& v : *listed)
        points.push_back(v.url.path());
    // proc and tmpfs are left out as pseudo file systems. Rows 3 and 6 are both mounted on
    // /mnt/disk, which must appear once, as row 6, whose source /dev/sdd1 is checked next.
    EXPECT_EQ(points, (std::vector<std::string> {"/", "/media/x", "/mnt/disk"}));
    EXPECT_EQ(listed->back().entry.source, "/dev/sdd1");

    const MountedVolumes unreadable(MountedVolumes::tableAt("/nonexistent/mountinfo"));
    // An unreadable table gives no list at all, which a caller can tell from a list with no
    // volumes.
    EXPECT_FALSE(unreadable.volumes().has_value());
}

TEST(MountedVolumes, SystemProbeReadsNothingForAMissingMountPoint)
{
    MountEntry gone;
    gone.mountPoint = "/nonexistent/mount/point";
    // The type is an ordinary disk one, so it is the missing mount point that leaves the probe
    // without values.
    gone.fileSystemType = "ext4";
    gone.source = "/dev/sdz1";
    EXPECT_FALSE(MountedVolumes::systemProbe(gone).has_value());

    // This machine's root file system can always be probed, whatever its device says.
    const std::optional<std::string> table = MountTable::read();
    ASSERT_TRUE(table.has_value());
    for (const MountEntry& entry : MountTable::parse(*table)) {
        if (entry.mountPoint == "/") {
            EXPECT_TRUE(MountedVolumes::systemProbe(entry).has_value());
        }
    }
}

TEST(MountedVolumes, NetworkFileSystemsAreNotLocal)
{
    const std::string text = "1 0 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
                             "2 0 8:1 / /mnt/disk rw - ext4 /dev/sda1 rw\n";
    const MountedVolumes volumes(MountedVolumes::tableText(text),
        [](const MountEntry&) { return std::optional<VolumeResourceValues>(VolumeResourceValues {}); });
    const auto listed = volumes.volumes();
    ASSERT_EQ(listed->size(), 2u);
    // Volumes come in table order here, so the nfs4 share is first. Both rows get the same empty
    // values from the stub, so the difference in isLocal has to come from the entries.
    EXPECT_EQ(volumes.resourceValues(listed->at(0))->isLocal, false);
    EXPECT_EQ(volumes.resourceValues(listed->at(1))->isLocal, true);
}

} // namespace
} // namespace qs
