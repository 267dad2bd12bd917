/*
 * Checks which folder a saved path leads to when a session is restored, and which note the user
 * gets if it is a different one. The table test passes its own usability check, a set of paths, so
 * drives and deleted folders can be played through without touching the disk. The last test leaves
 * that check out and works on real folders, a file and a symbolic link.
 */
#include "app/SessionStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/TempDir.h"

using namespace qs;

namespace {

// Used as the fallback folder and only compared as a path, so it need not exist on the machine
// running the tests.
const FileURL home = FileURL::fromPath(std::string("/home/alice"), true);

// A folder counts as usable exactly when its path is in the set, so a parent that should be found
// has to be listed as well.
SessionStore::Resolution resolveWith(const std::string& path, const std::set<std::string>& usable)
{
    return SessionStore::resolve(
        path, home, [&](const FileURL& url) { return usable.count(url.path()) > 0; }, MountRoots::forUser("alice"));
}

QString drive(const char* path)
{
    return QStringLiteral("\u201C%1\u201D is on a drive that is not connected. Showing Home instead.").arg(path);
}

// The second name is the last component of the folder shown, or "Home" when resolving fell back.
// The same /home/alice therefore appears as "alice" when reached as a parent and as "Home"
// otherwise.
QString gone(const char* path, const char* shown)
{
    return QStringLiteral("\u201C%1\u201D is no longer available. Showing %2 instead.").arg(path, shown);
}

} // namespace

TEST(SessionResolve, ReplacesMissingFoldersAsATable)
{
    // Everything an ordinary machine has, apart from what a case adds.
    const std::set<std::string> base = {"/", "/home", "/home/alice", "/Volumes", "/media", "/media/alice", "/run",
        "/run/media", "/run/media/alice", "/mnt"};
    struct Case {
        const char* name;
        const char* path;
        std::set<std::string> extra;
        const char* expectedPath;
        std::optional<QString> note;
        std::set<std::string> missing = {};
    };
    // For /Volumes/Backup/Projects the set decides: without /Volumes/Backup the drive counts as
    // disconnected and Home is shown, with it the drive's root is the nearest usable parent. In
    // the last two cases /media and /run/media are usable but still passed over for Home.
    const std::vector<Case> cases = {
        {"usable folder", "/home/alice/Projects", {"/home/alice/Projects"}, "/home/alice/Projects", std::nullopt},
        {"trailing slash", "/home/alice/Projects/", {"/home/alice/Projects"}, "/home/alice/Projects", std::nullopt},
        {"drive not mounted", "/Volumes/Backup/Projects", {}, "/home/alice", drive("/Volumes/Backup/Projects")},
        {"drive root itself", "/Volumes/Backup", {}, "/home/alice", drive("/Volumes/Backup")},
        {"drive mounted, folder deleted", "/Volumes/Backup/Projects", {"/Volumes/Backup"}, "/Volumes/Backup",
            gone("/Volumes/Backup/Projects", "Backup")},
        {"USB stick not connected", "/media/alice/STICK/photos/2024", {}, "/home/alice",
            drive("/media/alice/STICK/photos/2024")},
        {"USB stick under /run/media", "/run/media/alice/STICK/photos", {}, "/home/alice",
            drive("/run/media/alice/STICK/photos")},
        {"USB stick connected, folder deleted", "/run/media/alice/STICK/photos/2024",
            {"/run/media/alice/STICK"}, "/run/media/alice/STICK", gone("/run/media/alice/STICK/photos/2024", "STICK")},
        {"mount under /mnt gone", "/mnt/nas/share", {}, "/home/alice", drive("/mnt/nas/share")},
        {"deleted folder", "/home/alice/gone/deeper", {}, "/home/alice", gone("/home/alice/gone/deeper", "alice")},
        {"dot-dot standardised first", "/home/alice/gone/../Music/", {}, "/home/alice",
            gone("/home/alice/Music", "alice")},
        {"nothing usable below the root", "/srv/data/x", {}, "/home/alice", gone("/srv/data/x", "Home")},
        {"a mount root is never chosen", "/media/alice/", {}, "/home/alice", gone("/media/alice", "Home"),
            {"/media/alice"}},
        {"nor a folder above one", "/run/media/alice/", {}, "/home/alice", gone("/run/media/alice", "Home"),
            {"/run/media/alice"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> usable = base;
        usable.insert(c.extra.begin(), c.extra.end());
        // Removal comes after the additions, so a case can take away a folder that the base set
        // provides.
        for (const std::string& path : c.missing)
            usable.erase(path);
        const auto resolution = resolveWith(c.path, usable);
        EXPECT_EQ(resolution.url.path(), c.expectedPath);
        EXPECT_EQ(resolution.note, c.note);
    }
}

TEST(SessionResolve, UsesTheDiskByDefault)
{
    test::TempDir dir;
    const std::string folder = dir.mkdir("kept");
    const std::string file = dir.write("kept/file.txt", "x");
    std::filesystem::create_directory_symlink(folder, dir / "link");

    EXPECT_TRUE(SessionStore::isUsableFolder(FileURL::fromPath(folder)));
    // A link to a folder is usable like the folder itself, while a regular file is not, even
    // though it exists.
    EXPECT_TRUE(SessionStore::isUsableFolder(FileURL::fromPath(dir / "link")));
    EXPECT_FALSE(SessionStore::isUsableFolder(FileURL::fromPath(file)));
    EXPECT_FALSE(SessionStore::isUsableFolder(FileURL::fromPath(dir / "missing")));

    // Neither "deleted" nor "child" exists, so the search climbs two levels to "kept".
    const auto resolution = SessionStore::resolve(folder + "/deleted/child", home);
    EXPECT_EQ(resolution.url.path(), folder);
    EXPECT_EQ(resolution.note, gone((folder + "/deleted/child").c_str(), "kept"));
    EXPECT_EQ(SessionStore::resolve(folder, home).note, std::nullopt);
}
