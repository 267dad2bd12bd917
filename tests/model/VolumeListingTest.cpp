/*
 * Feeds recorded mount tables and made-up device facts to MountedVolumes and checks which volumes
 * VolumeListing makes of them. The facts come from a probe that looks a mount up by its source, so
 * the results depend on the recorded text and not on the machine running the tests. Listing
 * results are mostly compared as whole vectors, so an extra mount or a changed order fails as
 * surely as a wrong value. Sorting and display names are tested on hand-made entries, without a
 * table. The background case needs a QCoreApplication whose event loop can run, because its answer
 * is delivered there.
 */
#include "model/VolumeListing.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include <map>

namespace qs {
namespace {

// Recorded mount tables (trimmed to the lines that matter).

// A Debian desktop: a second internal disk under /mnt, a USB stick mounted by the desktop's
// automounter (its label has a space, written \040), and the user's gvfs and runtime mounts.
const char* const desktopWithUSBStick =
    "22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "23 28 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 28 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8131812k,nr_inodes=2032953,mode=755\n"
    "25 24 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw,gid=5,mode=620,ptmxmode=000\n"
    "26 28 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1631772k,mode=755\n"
    "28 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "45 28 259:1 / /boot/efi rw,relatime shared:29 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077\n"
    "47 28 259:3 / /home rw,relatime shared:30 - ext4 /dev/nvme0n1p3 rw\n"
    "52 28 8:17 / /mnt/Archive rw,relatime shared:31 - ext4 /dev/sdb1 rw\n"
    "512 26 0:45 / /run/user/1000 rw,nosuid,nodev,relatime shared:280 - tmpfs tmpfs rw,size=1631768k,mode=700\n"
    "530 512 0:47 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:290 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n"
    "601 28 8:33 / /media/alex/KINGSTON\\040USB rw,nosuid,nodev,relatime shared:320 - vfat /dev/sdc1 "
    "rw,fmask=0022,dmask=0022,codepage=437,iocharset=utf8,shortname=mixed,errors=remount-ro\n";

// A laptop with an NFS export from the NAS and a Samba share, both under /mnt, and a card
// reader mounted under /run/media.
const char* const laptopWithNFSShare =
    "21 26 0:20 / /proc rw,relatime - proc proc rw\n"
    "26 1 254:1 / / rw,relatime shared:1 - btrfs /dev/mapper/root rw,ssd,space_cache=v2,subvol=/@\n"
    "610 26 0:52 / /mnt/nas rw,relatime shared:330 - nfs4 nas.local:/export/media "
    "rw,vers=4.2,rsize=1048576,wsize=1048576,hard,proto=tcp,addr=192.168.1.20\n"
    "611 26 0:53 / /mnt/office rw,relatime shared:331 - cifs //files/office rw,vers=3.1.1,cache=strict\n"
    "620 26 179:1 / /run/media/alex/Camera rw,nosuid,nodev,relatime shared:340 - exfat /dev/mmcblk0p1 rw\n";

// Inside a container: an overlay root, the runtime's bind mounts of single files, a bind
// mounted project folder from the host and a scratch tmpfs.
const char* const container =
    "1021 949 0:118 / / rw,relatime master:404 - overlay overlay "
    "rw,lowerdir=/var/lib/docker/overlay2/l/ABC:/var/lib/docker/overlay2/l/DEF,upperdir=/u,workdir=/w\n"
    "1022 1021 0:121 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
    "1023 1021 0:122 / /dev rw,nosuid - tmpfs tmpfs rw,size=65536k,mode=755\n"
    "1025 1021 0:124 / /sys ro,nosuid,nodev,noexec,relatime - sysfs sysfs ro\n"
    "1026 1025 0:30 / /sys/fs/cgroup ro,nosuid,nodev,noexec,relatime - cgroup2 cgroup rw,nsdelegate\n"
    "1029 1021 259:2 /var/lib/docker/containers/abc/resolv.conf /etc/resolv.conf rw,relatime - ext4 "
    "/dev/nvme0n1p2 rw,errors=remount-ro\n"
    "1030 1021 259:2 /var/lib/docker/containers/abc/hostname /etc/hostname rw,relatime - ext4 /dev/nvme0n1p2 rw\n"
    "1032 1021 259:3 /alex/projects /mnt/projects rw,relatime - ext4 /dev/nvme0n1p3 rw\n"
    "1033 1021 0:126 / /mnt/scratch rw,relatime - tmpfs tmpfs rw,size=1048576k\n";

// Device facts by mount source, as the device tree would give them; a source that is not
// listed cannot be read.
MountedVolumes::DeviceProbe probeFrom(std::map<std::string, VolumeResourceValues> facts)
{
    // The lambda owns the map, so the probe stays usable after this function returns. A source
    // that is not listed gives nullopt, which differs from a source listed as {}: that one is
    // readable but has no value set.
    return [facts = std::move(facts)](const MountEntry& entry) -> std::optional<VolumeResourceValues> {
        const auto found = facts.find(entry.source);
        if (found == facts.end())
            return std::nullopt;
        return found->second;
    };
}

// The flags are bare booleans in the order internal, local, ejectable. A USB stick is false, true,
// true and a network share false, false, true.
VolumeEntry entry(const std::string& path, const QString& name, bool internal, bool local, bool ejectable)
{
    return VolumeEntry {FileURL::fromPath(path, true), name, internal, local, ejectable};
}

TEST(VolumeListing, DesktopListsTheSecondDiskAndTheUSBStick)
{
    const MountedVolumes volumes(MountedVolumes::tableText(desktopWithUSBStick),
        probeFrom({
            {"/dev/sdb1", {QStringLiteral("Archive"), true, std::nullopt, false}},
            {"/dev/sdc1", {QStringLiteral("KINGSTON"), false, std::nullopt, true}},
            {"/dev/nvme0n1p3", {std::nullopt, true, std::nullopt, false}},
        }));
    // The facts for /dev/nvme0n1p3 are readable, yet /home is not expected: having facts does not
    // bring a mount into the list. The stick shows that \040 in the table becomes a space in the
    // path, and that the name from the device wins over the folder name "KINGSTON USB".
    const std::vector<VolumeEntry> expected {
        entry("/mnt/Archive", "Archive", true, true, false),
        entry("/media/alex/KINGSTON USB", "KINGSTON", false, true, true),
    };
    EXPECT_EQ(VolumeListing::mounted(volumes), expected);
}

TEST(VolumeListing, UnreadableValuesKeepTheVolumeUnderItsFolderName)
{
    // With an empty map the probe answers nullopt for both volumes. They stay listed, named after
    // their last path component, and count as neither internal nor ejectable, so Archive loses the
    // internal flag it has in the test above.
    const MountedVolumes volumes(MountedVolumes::tableText(desktopWithUSBStick), probeFrom({}));
    const std::vector<VolumeEntry> expected {
        entry("/mnt/Archive", "Archive", false, true, false),
        entry("/media/alex/KINGSTON USB", "KINGSTON USB", false, true, false),
    };
    EXPECT_EQ(VolumeListing::mounted(volumes), expected);
}

TEST(VolumeListing, NetworkSharesAreEjectableAndSortAfterLocalVolumes)
{
    // The shares have no device facts beyond being reachable; the card reader is removable.
    const MountedVolumes volumes(MountedVolumes::tableText(laptopWithNFSShare),
        probeFrom({
            {"nas.local:/export/media", {}},
            {"//files/office", {}},
            {"/dev/mmcblk0p1", {std::nullopt, false, std::nullopt, true}},
        }));
    const std::vector<VolumeEntry> listed = VolumeListing::mounted(volumes);
    // Nothing in the facts calls the two shares ejectable; that follows from their being network
    // mounts. The camera card has facts but no name, so its folder supplies one. The list is still
    // in table order here.
    const std::vector<VolumeEntry> expected {
        entry("/mnt/nas", "nas", false, false, true),
        entry("/mnt/office", "office", false, false, true),
        entry("/run/media/alex/Camera", "Camera", false, true, true),
    };
    EXPECT_EQ(listed, expected);
    // Sorting moves Camera from last to first, ahead of both shares, because it is local.
    const std::vector<VolumeEntry> sorted = VolumeListing::ordered(listed);
    EXPECT_EQ(sorted.front().url.path(), "/run/media/alex/Camera");
}

TEST(VolumeListing, ContainerListsOnlyTheBindMountedFolder)
{
    const MountedVolumes volumes(MountedVolumes::tableText(container), probeFrom({}));
    // The overlay root, the two files bound under /etc and the system mounts are left out.
    // /mnt/scratch is left out too, although it sits beside /mnt/projects: it is a tmpfs, so lying
    // under /mnt is not enough.
    const std::vector<VolumeEntry> expected {entry("/mnt/projects", "projects", false, true, false)};
    EXPECT_EQ(VolumeListing::mounted(volumes), expected);
}

TEST(VolumeListing, InTheBackgroundTheDevicesAreReadOffTheMainThread)
{
    // Atomic because the probe writes it from another thread than the one that reads it at the
    // end.
    std::atomic<bool> probedOnMainThread {false};
    const MountedVolumes volumes(MountedVolumes::tableText(desktopWithUSBStick), [&](const MountEntry&) {
        if (QThread::currentThread() == qApp->thread())
            probedOnMainThread = true;
        return std::optional<VolumeResourceValues>();
    });
    // The callback writes to the local answer by reference, so the test has to stay in this scope
    // until it has run.
    QObject context;
    std::optional<std::vector<VolumeEntry>> answer;
    VolumeListing::mountedInBackground(&context, [&](std::vector<VolumeEntry> entries) { answer = std::move(entries); }, volumes);
    EXPECT_FALSE(answer); // answered later, on the main thread
    // qWaitFor runs the event loop until the answer is in or its timeout passes. The assertion has
    // to end the test on a timeout, since reading the size of an empty optional is undefined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->size(), 2u);
    EXPECT_FALSE(probedOnMainThread);
}

TEST(VolumeListing, UnreadableTableGivesNoVolumes)
{
    EXPECT_TRUE(VolumeListing::mounted(MountedVolumes(MountedVolumes::tableAt("/nonexistent"))).empty());
}

TEST(VolumeListing, OrdersByClassThenNameThenPath)
{
    // Internal volumes come first, then other local ones, then network shares, so the share called
    // Alpha ends up last. Within a class the names compare without regard to case and with numbers
    // by value: "disk 2" goes before "Disk 10". The two volumes named Backup tie and are settled
    // by their paths.
    const std::vector<VolumeEntry> input {
        entry("/mnt/share", "Alpha", false, false, true),
        entry("/media/a/Disk 10", "Disk 10", false, true, true),
        entry("/media/a/Backup 1", "Backup", false, true, true),
        entry("/media/a/Alpha", "Alpha", false, true, true),
        entry("/mnt/zeta", "Zeta", true, true, false),
        entry("/media/a/Disk 2", "disk 2", false, true, true),
        entry("/media/a/Backup", "Backup", false, true, true),
    };
    std::vector<std::string> paths;
    for (const VolumeEntry& e : VolumeListing::ordered(input))
        paths.push_back(e.url.path());
    EXPECT_EQ(paths, (std::vector<std::string> {"/mnt/zeta", "/media/a/Alpha", "/media/a/Backup",
                         "/media/a/Backup 1", "/media/a/Disk 2", "/media/a/Disk 10", "/mnt/share"}));
}

TEST(VolumeListing, DisplayNamesKeepTheFirstPlainAndMarkLaterOnesWithTheirFolder)
{
    // Names are trimmed before they are compared. The blank first name falls back to its folder,
    // Untitled, and so takes that name from the second entry, which becomes "Untitled (Untitled
    // 1)". The order of the input decides which of two equal names stays plain.
    const std::vector<VolumeEntry> ordered {
        entry("/media/a/Untitled", "   ", false, true, true),
        entry("/media/a/Untitled 1", "Untitled", false, true, true),
        entry("/media/a/Backup", " Backup\n", false, true, true),
        entry("/media/a/Backup 1", "Backup", false, true, true),
        entry("/media/a/backup", "backup", false, true, true), // case counts
    };
    const std::map<FileURL, QString> names = VolumeListing::displayNames(ordered);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names.at(ordered[0].url), "Untitled");
    EXPECT_EQ(names.at(ordered[1].url), "Untitled (Untitled 1)");
    EXPECT_EQ(names.at(ordered[2].url), "Backup");
    EXPECT_EQ(names.at(ordered[3].url), "Backup (Backup 1)");
    EXPECT_EQ(names.at(ordered[4].url), "backup");
}

} // namespace
} // namespace qs
