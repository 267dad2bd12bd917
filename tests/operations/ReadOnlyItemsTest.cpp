// Read-only files and folders through every path that copies, moves, trashes, deletes, packs or
// renames them, as a user without root's privileges meets them: the test file system refuses
// what the kernel would refuse such a user (tests run as root, which passes every check).
#include "operations/BatchRename.h"
#include "operations/FileMoves+Transfer.h"
#include "operations/TrashEmptying.h"
#include "operations/TrashRecovery.h"
#include "support/FaultyFileSystem.h"
#include "support/TreeSnapshot.h"
#include "TrashTestScene.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace qs::test {
namespace {

// A read-only folder holding a read-only file and a read-only folder with a file of its own,
// and a read-only file beside it.
void makeReadOnlyItems(const TempDir& where)
{
    where.write("ro/f", "x");
    where.write("ro/sub/g", "y");
    where.write("ro.txt", "z");
    ::chmod((where / "ro/sub/g").c_str(), 0400);
    ::chmod((where / "ro/sub").c_str(), 0500);
    ::chmod((where / "ro/f").c_str(), 0444);
    ::chmod((where / "ro").c_str(), 0555);
    ::chmod((where / "ro.txt").c_str(), 0444);
}

// Compares device numbers. A path that stat cannot read counts as another volume, so a missing
// folder never passes for one that shares the volume.
bool onOneVolume(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

// Each case works on the items in `items` (on the volume of the home trash, or on another)
// and answers where the folder and the file are afterwards; the folders it names in `touched`
// must hold no staging folder at the end.
struct ReadOnlyScene {
    TrashScene trash;
    TempDir destination;
    // A second file system for the cross-volume move: /dev/shm is commonly a tmpfs mount of its
    // own, and a rename into it from another volume is refused with EXDEV, so the items have to be
    // copied and then removed.
    TempDir otherVolume{"/dev/shm"};
    TempDir renamePlans;
};

struct ReadOnlyOutcome {
    // Where the read-only folder should be once the case has run. Left empty when the items are
    // meant to be gone, which makes the test skip both snapshot comparisons.
    std::string folder;
    std::string file;
    std::vector<std::string> touched;
};

struct ReadOnlyCase {
    const char* name;
    bool onOtherVolume; // the items start on the second volume
    std::function<ReadOnlyOutcome(ReadOnlyScene&, const TempDir& items)> run;
};

std::vector<FileURL> readOnlyItems(const TempDir& items)
{
    return {url(items / "ro", true), url(items / "ro.txt")};
}

// Each case goes through the same steps: build the items, snapshot them, run the operation as the
// ordinary user, then compare the items at their new place with the snapshots. A mode that was
// loosened to get the work done and not put back shows up as a difference.
TEST(ReadOnlyItems, EveryPathKeepsTheirModesAndLeavesNoStagingFolder)
{
    const std::vector<ReadOnlyCase> cases = {
        {"copy", false, [](ReadOnlyScene& scene, const TempDir& items) {
             const auto result = FileMoves::copy(readOnlyItems(items), scene.destination.url());
             // The message is evaluated only when the expectation fails, so front() is called on a
             // list that has an element.
             EXPECT_TRUE(result.failures.empty()) << result.failures.front().toStdString();
             return ReadOnlyOutcome{scene.destination / "ro", scene.destination / "ro.txt", {scene.destination.path()}};
         }},
        {"duplicate", false, [](ReadOnlyScene&, const TempDir& items) {
             // The destination is the folder the items are already in, so both names are taken and
             // the copies get " copy" before the extension: "ro.txt" becomes "ro copy.txt".
             const auto result = FileMoves::copy(readOnlyItems(items), items.url());
             EXPECT_TRUE(result.failures.empty()) << result.failures.front().toStdString();
             return ReadOnlyOutcome{items / "ro copy", items / "ro copy.txt", {items.path()}};
         }},
        {"move", false, [](ReadOnlyScene& scene, const TempDir& items) {
             // Linux asks for write permission on a folder that rename takes to another parent,
             // since its ".." entry changes. A folder of mode 0555 lacks it, even with both
             // parents writable.
             const auto result = FileMoves::move(readOnlyItems(items), scene.destination.url(), {});
             EXPECT_TRUE(result.failures.empty()) << result.failures.front().toStdString();
             EXPECT_FALSE(exists(items / "ro"));
             return ReadOnlyOutcome{scene.destination / "ro", scene.destination / "ro.txt", {scene.destination.path()}};
         }},
        {"cross-volume move", false, [](ReadOnlyScene& scene, const TempDir& items) {
             // Here the originals have to be deleted after copying, and unlinking "f" or "g" needs
             // write permission on the folder that holds it. Both the source and the destination
             // are checked for staging folders.
             const auto result = FileMoves::move(readOnlyItems(items), scene.otherVolume.url(), {});
             EXPECT_TRUE(result.failures.empty()) << result.failures.front().toStdString();
             EXPECT_FALSE(exists(items / "ro"));
             return ReadOnlyOutcome{scene.otherVolume / "ro", scene.otherVolume / "ro.txt",
                            {items.path(), scene.otherVolume.path()}};
         }},
        {"replace", false, [](ReadOnlyScene& scene, const TempDir& items) {
             makeReadOnlyItems(scene.destination); // read-only items to replace, of the same names
             const auto result = FileMoves::copy(readOnlyItems(items), scene.destination.url(),
                                                 [](const FileURL&) { return FileMoves::CollisionChoice::replace; });
             EXPECT_TRUE(result.failures.empty()) << result.failures.front().toStdString();
             // The two displaced items land in the home trash as one entry each, whatever they
             // contain. The count holds because each case starts with a new scene.
             EXPECT_EQ(folderEntries(scene.trash.homeFiles()).size(), 2u);
             return ReadOnlyOutcome{scene.destination / "ro", scene.destination / "ro.txt",
                            {scene.destination.path(), scene.trash.homeFiles()}};
         }},
        {"keep both", false, [](ReadOnlyScene& scene, const TempDir& items) {
             makeReadOnlyItems(scene.destination);
             const auto result = FileMoves::copy(readOnlyItems(items), scene.destination.url(),
                                                 [](const FileURL&) { return FileMoves::CollisionChoice::keepBoth; });
             EXPECT_TRUE(result.failures.empty()) << result.failures.front().toStdString();
             return ReadOnlyOutcome{scene.destination / "ro copy", scene.destination / "ro copy.txt", {scene.destination.path()}};
         }},
        {"trash on another volume and put back", true, [](ReadOnlyScene& scene, const TempDir& items) {
             const FileMoves::TrashResult trashed = scene.trash.trash({items / "ro", items / "ro.txt"});
             EXPECT_TRUE(trashed.failures.isEmpty()) << trashed.failures.join('\n').toStdString();
             EXPECT_TRUE(trashed.denied.empty());
             EXPECT_EQ(trashed.trashed.size(), 2u);
             EXPECT_FALSE(exists(items / "ro"));
             std::vector<FileURL> places;
             for (const TrashedItem& item : trashed.trashed)
                 places.push_back(item.trashedAt);
             // The journal entries are looked up by where the items now lie in the trash, and the
             // same journal is passed on for putting them back.
             const TrashRecovery::Outcome back = TrashRecovery::putBack(
                 places, TrashJournal::find(places, scene.trash.journal()), false, scene.trash.journal());
             EXPECT_TRUE(back.failures.isEmpty()) << back.failures.join('\n').toStdString();
             EXPECT_EQ(back.restored.size(), 2u);
             return ReadOnlyOutcome{items / "ro", items / "ro.txt", {items.path(), scene.trash.volumeTrash().path() + "/files"}};
         }},
        {"empty trash", false, [](ReadOnlyScene& scene, const TempDir& items) {
             const FileMoves::TrashResult trashed = scene.trash.trash({items / "ro", items / "ro.txt"});
             EXPECT_EQ(trashed.trashed.size(), 2u);
             const auto measured = TrashEmptying::scope(scene.trash.homeTrash());
             EXPECT_TRUE(measured);
             const TrashEmptying::Outcome emptied = TrashEmptying::empty(scene.trash.homeTrash(), *measured);
             // Counts what lay at the top of the trash: five files and folders go, "ro", "ro/f",
             // "ro/sub", "ro/sub/g" and "ro.txt", but they make two items.
             EXPECT_EQ(emptied.removed, 2);
             EXPECT_TRUE(emptied.failures.isEmpty()) << emptied.failures.join('\n').toStdString();
             EXPECT_TRUE(folderEntries(scene.trash.homeFiles()).empty());
             return ReadOnlyOutcome{{}, {}, {scene.trash.homeFiles()}};
         }},
        {"compress", false, [](ReadOnlyScene& scene, const TempDir& items) {
             // Packing only has to read, so the originals are the places to compare: they must
             // stay where they were with their modes unchanged.
             const FileMoves::ArchiveResult packed =
                 FileMoves::compressed(readOnlyItems(items), scene.destination.url(), "Archive.zip");
             EXPECT_FALSE(packed.error) << packed.error->toStdString();
             EXPECT_TRUE(exists(scene.destination / "Archive.zip"));
             return ReadOnlyOutcome{items / "ro", items / "ro.txt", {scene.destination.path()}};
         }},
        {"batch rename", false, [](ReadOnlyScene& scene, const TempDir& items) {
             // The suffix goes before the extension, so "ro.txt" becomes "ro renamed.txt", while
             // "ro", having none, gets it at the end.
             const BatchRename::Plan plan =
                 BatchRename::plan(readOnlyItems(items), BatchRename::Suffix{QStringLiteral(" renamed")}, false);
             const BatchRename::Outcome renamed = BatchRename::apply(plan, scene.renamePlans.url());
             EXPECT_TRUE(renamed.failures.isEmpty()) << renamed.failures.join('\n').toStdString();
             return ReadOnlyOutcome{items / "ro renamed", items / "ro renamed.txt", {items.path()}};
         }},
    };
    for (const ReadOnlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReadOnlyScene scene;
        // The cases need scene.trash.files on the home's volume and a second volume apart from it;
        // otherwise the cross-volume move would be a plain rename and prove nothing. The skip
        // leaves the whole test, not just this case.
        if (!onOneVolume(scene.trash.files.path(), scene.trash.home.path())
            || onOneVolume(scene.trash.files.path(), scene.otherVolume.path()))
            GTEST_SKIP() << "/tmp and /dev/shm are one volume here";
        const TempDir& items = c.onOtherVolume ? scene.trash.volume : scene.trash.files;
        // Made and snapshotted before the ordinary user's file system is installed, so that
        // preparing the scene meets no refusals.
        makeReadOnlyItems(items);
        const TreeSnapshot folder = snapshotTree(items / "ro", false);
        const TreeSnapshot file = snapshotTree(items / "ro.txt", false);

        FaultyFileSystem ordinaryUser;
        ordinaryUser.playOrdinaryUser();
        ReadOnlyOutcome outcome;
        {
            // Installed for the operation alone. The block ends before the checks, which could
            // otherwise be refused access themselves.
            ScopedFileSystem installed(ordinaryUser);
            outcome = c.run(scene, items);
        }
        if (!outcome.folder.empty()) {
            EXPECT_EQ(snapshotTree(outcome.folder, false), folder);
            EXPECT_EQ(snapshotTree(outcome.file, false), file);
        }
        for (const std::string& touched : outcome.touched)
            EXPECT_EQ(stagingCount(touched), 0u) << touched;
    }
}

} // namespace
} // namespace qs::test
