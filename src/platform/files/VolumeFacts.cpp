/*
 * Tells which file system a path lies on and what metadata can be kept there. The statfs magic
 * number is looked up in a fixed table, which gives the type's name and a yes or no on POSIX
 * metadata. Whether user attributes work is instead tried out on the folder itself. Those trial
 * results sit in a process-wide map behind a mutex, filed by volume, and are dropped once another
 * file-system seam is installed.
 */
#include "platform/files/VolumeFacts.h"

#include "platform/files/FileSystem.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

#include <fcntl.h>

namespace qs::VolumeFacts {

namespace {

struct KnownType {
    uint32_t magic; // f_type of statfs (linux/magic.h)
    std::string_view name;
    bool keepsPosixMetadata;
};

// Searched by magic for the name and by name for the flag. A type without a row is reported as
// "unknown", which matches no name here and so counts as keeping no metadata.
constexpr std::array kKnownTypes{
    KnownType{0xEF53, "ext4", true}, // ext2, ext3 and ext4 share the magic
    KnownType{0x58465342, "xfs", true},
    KnownType{0x9123683E, "btrfs", true},
    KnownType{0x01021994, "tmpfs", true},
    KnownType{0xF2F52010, "f2fs", true},
    KnownType{0x2FC12FC1, "zfs", true},
    KnownType{0x794C7630, "overlay", true},
    KnownType{0x52654973, "reiserfs", true},
    KnownType{0x3153464A, "jfs", true},
    KnownType{0xCA451A4E, "bcachefs", true},
    KnownType{0x858458F6, "ramfs", false},
    KnownType{0x4D44, "vfat", false},
    KnownType{0x2011BAB0, "exfat", false},
    KnownType{0x5346544E, "ntfs", false},
    KnownType{0x7366746E, "ntfs3", false},
    KnownType{0x65735546, "fuse", false},
    KnownType{0x9660, "iso9660", false},
    KnownType{0x15013346, "udf", false},
    KnownType{0x6969, "nfs", false},
    KnownType{0xFF534D42, "cifs", false},
    KnownType{0xFE534D42, "smb2", false},
    KnownType{0x4244, "hfs", false},
    KnownType{0x482B, "hfsplus", false},
};

// The attribute the probe sets and removes at once.
constexpr const char* kProbeAttribute = "user.quillstack.probe";

// One mounted file system: its device number and the file system's own id. A drive plugged
// in after another may get the same device number; its id tells it apart.
using VolumeKey = std::tuple<dev_t, int, int>;

// What the probes found, by volume, for the file-system seam installed when they ran.
struct Probes {
    std::mutex lock;
    // The FileSystem::installCount() that the stored answers belong to; guarded by lock, like the
    // map.
    unsigned installCount = 0;
    std::map<VolumeKey, bool> takesUserAttributes;
};

Probes& probes()
{
    static Probes shared;
    return shared;
}

std::optional<bool> rememberedAnswer(const VolumeKey& volume)
{
    Probes& p = probes();
    const std::lock_guard locked(p.lock);
    // A changed count means another FileSystem was installed, so answers found through the former
    // one are discarded before the lookup.
    if (p.installCount != FileSystem::installCount()) {
        p.installCount = FileSystem::installCount();
        p.takesUserAttributes.clear();
    }
    const auto found = p.takesUserAttributes.find(volume);
    return found == p.takesUserAttributes.end() ? std::nullopt : std::optional(found->second);
}

void remember(const VolumeKey& volume, bool answer)
{
    Probes& p = probes();
    const std::lock_guard locked(p.lock);
    // Stores only while the map still belongs to the installed seam. If the count moved on since
    // the last lookup, the answer is dropped and a later call probes again.
    if (p.installCount == FileSystem::installCount())
        p.takesUserAttributes[volume] = answer;
}

} // namespace

std::optional<dev_t> device(const FileURL& url, bool followLink)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status.st_dev;
}

std::string fileSystemType(const FileURL& url)
{
    struct statfs status {};
    if (FileSystem::current().statfs(url.c_str(), &status) != 0)
        return {};
    // Cutting f_type to 32 unsigned bits lets a magic with its top bit set, such as 0x9123683E,
    // match even where the field is signed and was sign-extended.
    const auto magic = uint32_t(status.f_type);
    const auto known = std::find_if(kKnownTypes.begin(), kKnownTypes.end(),
                                    [&](const KnownType& type) { return type.magic == magic; });
    return known == kKnownTypes.end() ? "unknown" : std::string(known->name);
}

bool typeKeepsPosixMetadata(const std::string& fileSystemType)
{
    return std::any_of(kKnownTypes.begin(), kKnownTypes.end(), [&](const KnownType& type) {
        return type.name == fileSystemType && type.keepsPosixMetadata;
    });
}

bool keepsPosixMetadata(const FileURL& url)
{
    return typeKeepsPosixMetadata(fileSystemType(url));
}

bool takesUserAttributes(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    // Links are followed because statfs follows them too; otherwise the key could join the device
    // of one volume with the id of another.
    const std::optional<dev_t> number = device(folder, true);
    struct statfs status {};
    if (!number || fs.statfs(folder.c_str(), &status) != 0)
        return true;
    const VolumeKey volume{*number, status.f_fsid.__val[0], status.f_fsid.__val[1]};
    if (const std::optional<bool> answer = rememberedAnswer(volume))
        return *answer;
    if (fs.setXattrAt(folder.c_str(), kProbeAttribute, "1", 1, 0) != 0) {
        // Other errors, such as EACCES, tell nothing about the volume as a whole, so they leave no
        // entry and the next call tries again.
        if (errno != ENOTSUP && errno != EOPNOTSUPP)
            return true;
        remember(volume, false);
        return false;
    }
    fs.removeXattrAt(folder.c_str(), kProbeAttribute);
    remember(volume, true);
    return true;
}

} // namespace qs::VolumeFacts
