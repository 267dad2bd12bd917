/*
 * Checks which folders count as places where volumes are mounted, how a path leads to the volume
 * that holds it, and which folders are such places or lie above one.
 */
#include "platform/files/MountRoots.h"

#include <gtest/gtest.h>

using namespace qs;

namespace {

std::vector<std::string> paths(const std::vector<FileURL>& urls)
{
    std::vector<std::string> result;
    for (const FileURL& url : urls)
        result.push_back(url.path());
    return result;
}

FileURL url(const char* path)
{
    return FileURL::fromPath(std::string(path), true);
}

} // namespace

TEST(MountRoots, ListsThePlacesVolumesAreMountedAndFindsAVolumesRoot)
{
    EXPECT_EQ(paths(MountRoots::forUser("bob")),
        std::vector<std::string>({"/Volumes", "/media/bob", "/run/media/bob", "/mnt"}));
    EXPECT_EQ(paths(MountRoots::forUser("")), std::vector<std::string>({"/Volumes", "/mnt"}));
    // Put into /media/ as it is, this name would give /media/../etc. It gets only the places that
    // need no user name, as the empty name does.
    EXPECT_EQ(paths(MountRoots::forUser("../etc")), std::vector<std::string>({"/Volumes", "/mnt"}));
    EXPECT_EQ(MountRoots::standard().size(), 4u) << "tests run as a named user";

    const auto roots = MountRoots::forUser("bob");
    // A volume is the first component below a root, whatever follows it. A root itself holds no
    // volume name, another user's folder is not among bob's roots, and /mntx merely begins like
    // /mnt.
    EXPECT_EQ(MountRoots::volumeRoot(url("/media/bob/STICK/a/b"), roots), url("/media/bob/STICK"));
    EXPECT_EQ(MountRoots::volumeRoot(url("/Volumes/Backup"), roots), url("/Volumes/Backup"));
    EXPECT_EQ(MountRoots::volumeRoot(url("/media/bob"), roots), std::nullopt);
    EXPECT_EQ(MountRoots::volumeRoot(url("/media/alice/STICK"), roots), std::nullopt);
    EXPECT_EQ(MountRoots::volumeRoot(url("/mntx/a"), roots), std::nullopt);

    for (const char* path : {"/", "/media", "/run", "/run/media/bob", "/mnt", "/Volumes"})
        EXPECT_TRUE(MountRoots::isMountRootOrAbove(url(path), roots)) << path;
    // A volume lies below a root, and /run/user only shares the parent /run with one, so neither
    // counts.
    for (const char* path : {"/home", "/media/bob/STICK", "/run/user", "/mnt/nas"})
        EXPECT_FALSE(MountRoots::isMountRootOrAbove(url(path), roots)) << path;
}
