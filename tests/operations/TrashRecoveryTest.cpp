/*
 * Exercises putting trashed items back, and the records that make it possible, against real files
 * in scratch directories. A test typically writes files, trashes them through the scene, disturbs
 * the result, then calls the local putBack helper and checks its outcome lists together with the
 * disk, the journal and the .trashinfo files. Trashing has to come first, since the expectations
 * rest on the trashedAt places it returns. An independent .trashinfo reader and a disk usage
 * counter supply expected values without asking the code under test. The closing test repeats
 * trashing and putting back with a stop before successive changes.
 */
#include "operations/OperationError.h"
#include "operations/TrashRecovery.h"
#include "platform/files/TrashDirectorySizes.h"
#include "support/CrashHarness.h"
#include "support/TreeSnapshot.h"
#include "TrashTestScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <set>

#include <fcntl.h>

using namespace qs;
using namespace qs::test;

namespace {

// Looks up the journal records for the given trashed places and hands both to the code under test,
// so a place without a record still reaches it. With accepting left false, an item altered since
// it was trashed is reported in outcome.changed and stays where it is.
TrashRecovery::Outcome putBack(const TrashScene& scene, const std::vector<FileURL>& urls, bool accepting = false)
{
    return TrashRecovery::putBack(urls, TrashJournal::find(urls, scene.journal()), accepting, scene.journal());
}

// A reader of .trashinfo files written from the freedesktop.org description alone: the
// [Trash Info] group, Path percent-decoded to bytes.
std::optional<std::string> freedesktopPath(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        // Any bracketed line switches the group on or off, so a Path= under some other heading is
        // passed over. The first Path= inside the group ends the search.
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Trash Info]";
        else if (inGroup && line.rfind("Path=", 0) == 0) {
            std::string decoded;
            const std::string value = line.substr(5);
            for (size_t i = 0; i < value.size(); ++i) {
                if (value[i] != '%') {
                    decoded += value[i];
                    continue;
                }
                // An escape needs two characters after the percent sign. For "a%4" the sign is at
                // 1 and 1 + 2 reaches the size 3, so the text is refused; for "%41" 0 + 2 is still
                // below 3 and it decodes to "A".
                if (i + 2 >= value.size())
                    return std::nullopt;
                // The value goes in as one raw byte with no check for UTF-8: "%FF" becomes 255 and
                // then the byte 0xFF. That lets names in any encoding be compared with the path on
                // disk.
                decoded += char(std::stoi(value.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
            return decoded;
        }
    }
    // Without a Path in the group the result is empty, which compares unequal to any string, so an
    // EXPECT_EQ on it fails rather than passing by accident.
    return std::nullopt;
}

// Goes up two levels, from the item to files and from there to the Trash itself, then down into
// info: T/files/a.txt gives T/info/a.txt.trashinfo. The item has to sit directly in files for this
// to hold.
std::string infoFileOf(const FileURL& trashed)
{
    return trashed.deletingLastPathComponent().deletingLastPathComponent().path() + "/info/"
        + trashed.lastPathComponent() + ".trashinfo";
}

// Disk usage as du -B1 counts it: every item's blocks, hard-linked files once.
uint64_t diskUsage(const std::string& path)
{
    std::set<std::pair<dev_t, ino_t>> seen;
    uint64_t total = 0;
    auto add = [&](const std::string& item) {
        struct stat status {};
        // lstat measures a symbolic link itself, not its target. The insert reports false for a
        // device and inode pair already seen, which is how a second hard link adds nothing. An
        // item that cannot be read adds nothing either.
        if (::lstat(item.c_str(), &status) == 0 && seen.insert({status.st_dev, status.st_ino}).second)
            total += uint64_t(status.st_blocks) * 512;
    };
    // The recursive iterator yields what is inside the folder but not the folder itself, whose own
    // blocks count too.
    add(path);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        add(entry.path());
    return total;
}

} // namespace

TEST(TrashRecovery, PutsItemsBackOnEitherVolumeAndLeavesNoTrashRecordBehind)
{
    for (const bool otherVolume : {false, true}) {
        TrashScene scene;
        TempDir& where = otherVolume ? scene.volume : scene.files;
        const std::string file = where.write("Report.pdf", "report");
        const std::string folder = where.mkdir("Project");
        where.write("Project/.hidden", "h");
        where.write("Project/sub/deep.txt", "deep");
        // Has to be taken before trashing, as it is the state the tree must return to, hidden and
        // nested files included.
        const TreeSnapshot before = snapshotTree(where.path());

        const auto trashed = scene.trash({file, folder});
        // Asserted rather than expected, because the lines below index both entries.
        ASSERT_EQ(trashed.trashed.size(), 2u);
        ASSERT_TRUE(trashed.failures.isEmpty()) << trashed.failures.join("\n").toStdString();
        const FileURL trash = otherVolume ? scene.volumeTrash() : scene.homeTrash();
        for (const auto& item : trashed.trashed) {
            EXPECT_EQ(item.trashedAt.deletingLastPathComponent().path(), trash.path() + "/files");
            EXPECT_TRUE(exists(infoFileOf(item.trashedAt)));
        }
        EXPECT_FALSE(exists(file));

        const auto outcome = putBack(scene, {trashed.trashed[0].trashedAt, trashed.trashed[1].trashedAt});
        EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join("\n").toStdString();
        ASSERT_EQ(outcome.restored.size(), 2u);
        EXPECT_EQ(outcome.restored[0].path(), file);
        EXPECT_EQ(outcome.restored[1].path(), folder);
        EXPECT_TRUE(outcome.renamed.empty());
        TreeSnapshot after = snapshotTree(where.path());
        // Trashing on the second volume makes its trash folder inside the very tree being
        // compared. The earlier snapshot lacks it, so its entries are dropped before comparing.
        // Snapshot keys begin with a slash, relative to the tree's root.
        std::erase_if(after, [](const auto& entry) { return entry.first.rfind("/.Trash-", 0) == 0; });
        EXPECT_EQ(after, before) << (otherVolume ? "shm" : "tmp");
        EXPECT_TRUE(TrashJournal::load(scene.journal()).empty());
        EXPECT_TRUE(folderEntries(trash.path() + "/info").empty()); // other trash readers agree
        EXPECT_TRUE(folderEntries(trash.path() + "/files").empty());
    }
}

TEST(TrashRecovery, ATakenNameGetsARestoredName)
{
    TrashScene scene;
    const std::string report = scene.files.write("Report.pdf", "old");
    const auto trashed = scene.trash({report, scene.files.mkdir("Notes")});
    // Written once the old report is in the Trash, so both the original name and the first
    // restored name are taken, which leaves "Report (restored 2).pdf" as the next choice.
    scene.files.write("Report.pdf", "new");
    scene.files.write("Report (restored).pdf", "newer");
    ::symlink("/nonexistent", (scene.files / "Notes").c_str()); // a dangling link takes a name too

    const auto outcome = putBack(scene, {trashed.trashed[0].trashedAt, trashed.trashed[1].trashedAt});
    ASSERT_EQ(outcome.restored.size(), 2u);
    EXPECT_EQ(outcome.restored[0].path(), scene.files / "Report (restored 2).pdf");
    EXPECT_EQ(outcome.restored[1].path(), scene.files / "Notes (restored)");
    ASSERT_EQ(outcome.renamed.size(), 2u);
    // Each pair holds the place the item came from and the place it really went, so a caller can
    // tell the user about the difference.
    EXPECT_EQ(outcome.renamed[0].first.path(), report);
    EXPECT_EQ(outcome.renamed[0].second.path(), scene.files / "Report (restored 2).pdf");
    EXPECT_EQ(readFile(scene.files / "Report (restored 2).pdf"), "old");
    EXPECT_EQ(readFile(report), "new");
}

TEST(TrashRecovery, AGoneFolderAChangedItemAndAnotherItemInItsPlace)
{
    TrashScene scene;
    const std::string inGone = scene.files.write("Gone/a.txt", "a");
    const std::string changed = scene.files.write("changed.txt", "c");
    const std::string replaced = scene.files.write("replaced.txt", "r");
    const auto trashed = scene.trash({inGone, changed, replaced});
    ASSERT_EQ(trashed.trashed.size(), 3u);
    // This remove deletes a directory only when it is empty, which holds here because a.txt, its
    // one entry, is already in the Trash.
    std::filesystem::remove(scene.files / "Gone");
    writeFile(trashed.trashed[1].trashedAt.path(), "changed in the Trash");
    // The newcomer is made before the old item goes, so it cannot reuse the old inode.
    const std::string newcomer = trashed.trashed[2].trashedAt.path() + ".new";
    writeFile(newcomer, "another item");
    std::filesystem::remove(trashed.trashed[2].trashedAt.path());
    std::filesystem::rename(newcomer, trashed.trashed[2].trashedAt.path());
    // A file placed straight into the Trash, with neither a journal record nor a .trashinfo, so
    // nothing says where it belongs.
    const FileURL unrecorded = url(scene.homeFiles() + "/never-recorded.txt");
    writeFile(unrecorded.path(), "x");

    std::vector<FileURL> urls;
    for (const auto& item : trashed.trashed)
        urls.push_back(item.trashedAt);
    urls.push_back(unrecorded);
    const auto outcome = putBack(scene, urls);

    EXPECT_TRUE(outcome.restored.empty());
    // Four places go in and each lands in one list: a.txt fails, changed.txt waits for consent,
    // and the replaced and unrecorded ones are unknown. Only the first counts as a failure.
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_EQ(outcome.failures[0], "a.txt: The folder “Gone” it came from no longer exists.");
    ASSERT_EQ(outcome.changed.size(), 1u);
    EXPECT_EQ(outcome.changed[0].original.path(), changed);
    ASSERT_EQ(outcome.unknown.size(), 2u);
    EXPECT_EQ(outcome.unknown[0], urls[2]);
    EXPECT_EQ(outcome.unknown[1], unrecorded);
    // The gone folder's and the changed item's records stay; the replaced one's is gone.
    auto records = TrashJournal::load(scene.journal());
    EXPECT_EQ(records.size(), 2u);
    // An item that is not put back must stay in the Trash untouched, whichever list it ended up
    // in.
    for (const auto& item : {urls[0], urls[1], urls[2]})
        EXPECT_TRUE(exists(item.path()));

    // Accepting the changes puts the changed item back.
    const auto accepted = putBack(scene, {outcome.changed[0].trashedAt}, true);
    ASSERT_EQ(accepted.restored.size(), 1u);
    EXPECT_EQ(readFile(changed), "changed in the Trash");

    // And once its folder is back, the other item goes back too.
    std::filesystem::create_directory(scene.files / "Gone");
    // No acceptance is needed here, since a.txt itself was not altered; the missing folder was the
    // sole obstacle. The record kept after the first attempt is what makes this second one
    // possible.
    EXPECT_EQ(putBack(scene, {urls[0]}).restored.size(), 1u);
    EXPECT_TRUE(TrashJournal::load(scene.journal()).empty());
}

// Items other programs trashed carry only their .trashinfo: a volume's trash records the path
// relative to the volume's top, and the journal's record, where there is one, still decides.
TEST(TrashRecovery, WithoutARecordTheTrashInfoSaysWhereTheItemGoes)
{
    TrashScene scene;
    const std::string trash = scene.volumeTrash().path();
    std::filesystem::create_directories(trash + "/files");
    std::filesystem::create_directories(trash + "/info");
    writeFile(trash + "/files/notes.txt", "notes");
    // The path has no leading slash, so it is joined to the volume's top, and %20 decodes to a
    // space: the destination is Documents/Old Notes/notes.txt on that volume.
    writeFile(trash + "/info/notes.txt.trashinfo",
              "[Trash Info]\nPath=Documents/Old%20Notes/notes.txt\nDeletionDate=2026-11-30T08:00:00\n");

    // Ours, with a .trashinfo another program rewrote: the journal's place wins.
    const std::string ours = scene.files.write("ours.txt", "ours");
    const auto trashed = scene.trash({ours});
    ASSERT_EQ(trashed.trashed.size(), 1u);
    // Rewritten after trashing so that the two sources disagree; the item landing at its old path
    // then shows which one was followed.
    writeFile(infoFileOf(trashed.trashed[0].trashedAt),
              "[Trash Info]\nPath=" + scene.files.path() + "/elsewhere.txt\nDeletionDate=2026-11-30T08:00:00\n");

    const auto outcome = putBack(scene, {url(trash + "/files/notes.txt"), trashed.trashed[0].trashedAt});
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join("\n").toStdString();
    ASSERT_EQ(outcome.restored.size(), 2u);
    // Unlike a journalled item, which fails when its folder is gone, an item known only by its
    // .trashinfo gets the missing folders created.
    EXPECT_EQ(outcome.restored[0].path(), scene.volume / "Documents/Old Notes/notes.txt"); // its folder made again
    EXPECT_EQ(readFile(scene.volume / "Documents/Old Notes/notes.txt"), "notes");
    EXPECT_EQ(outcome.restored[1].path(), ours);
    EXPECT_TRUE(folderEntries(trash + "/info").empty());
    EXPECT_TRUE(TrashJournal::load(scene.journal()).empty());
}

// A record naming a place inside a Trash (left by a program that trashed an item from there)
// would "put back" the item into the Trash, where the next Empty Trash deletes it: refused, by
// the .trashinfo (absolute, or relative to a volume's top) as by the journal.
TEST(TrashRecovery, AnItemTrashedFromInsideATrashIsNotPutBack)
{
    TrashScene scene;
    const std::string home = scene.homeTrash().path();
    const std::string volumeTrash = scene.volumeTrash().path();
    // Both trash layouts are built by hand, as the .trashinfo cases stand for items that other
    // programs trashed.
    for (const std::string& trash : {home, volumeTrash}) {
        std::filesystem::create_directories(trash + "/files");
        std::filesystem::create_directories(trash + "/info");
    }
    writeFile(home + "/files/inner.txt", "inner");
    writeFile(home + "/info/inner.txt.trashinfo",
              "[Trash Info]\nPath=" + home + "/info/x.trashinfo\nDeletionDate=2026-11-30T08:00:00\n");
    writeFile(volumeTrash + "/files/deep.txt", "deep");
    writeFile(volumeTrash + "/info/deep.txt.trashinfo",
              "[Trash Info]\nPath=" + scene.volumeTrash().lastPathComponent()
                  + "/files/old/evil3.txt\nDeletionDate=2026-11-30T08:00:00\n");
    const auto trashed = scene.trash({scene.files.write("ours.txt", "ours")});
    ASSERT_EQ(trashed.trashed.size(), 1u);
    const FileURL ours = trashed.trashed[0].trashedAt;
    // Gives the item another origin, inside the home Trash, after trashing recorded the real one.
    // The refusal expected below depends on this record being the one that decides.
    TrashJournal::record({{url(home + "/files/earlier/evil2.txt"), ours}}, {}, scene.journal(), 1001);

    const auto outcome = putBack(scene, {url(home + "/files/inner.txt"), url(volumeTrash + "/files/deep.txt"), ours});
    EXPECT_TRUE(outcome.restored.empty());
    ASSERT_EQ(outcome.failures.size(), 3);
    // Each named as the Trash shows it, not by the name its record gives.
    const QString shownNames[] = {QStringLiteral("inner.txt"), QStringLiteral("deep.txt"),
        QString::fromStdString(ours.lastPathComponent())};
    for (int line = 0; line < 3; ++line)
        EXPECT_TRUE(outcome.failures[line].startsWith(shownNames[line] + QStringLiteral(": It was trashed from inside the Trash")))
            << outcome.failures[line].toStdString();
    EXPECT_EQ(readFile(home + "/files/inner.txt"), "inner");
    EXPECT_EQ(readFile(volumeTrash + "/files/deep.txt"), "deep");
    EXPECT_EQ(readFile(ours.path()), "ours");
    EXPECT_FALSE(exists(home + "/files/old"));
    // The refusal has to come before any destination folder is made, otherwise an empty folder
    // would be left in the Trash.
    EXPECT_FALSE(exists(home + "/files/earlier"));
}

// A name that is not UTF-8 comes back from the journal as it went in, so an untouched folder
// holding one is not taken for changed.
TEST(TrashRecovery, AFolderHoldingANameThatIsNotUtf8GoesBackWithoutAsking)
{
    TrashScene scene;
    // The byte E9 followed by "s" is not valid UTF-8. A hex escape swallows every hex digit after
    // it, so the character following one in these literals must not be 0 to 9 or a to f.
    const std::string folder = scene.files.mkdir("Caf\xe9s");
    scene.files.write("Caf\xe9s/caf\xe9.txt", "latin-1");
    scene.files.write("Caf\xe9s/deeper/\xff\xfe", "bytes");
    const TreeSnapshot before = snapshotTree(folder);
    const auto trashed = scene.trash({folder});
    ASSERT_TRUE(trashed.failures.isEmpty()) << trashed.failures.join("\n").toStdString();

    const auto outcome = putBack(scene, {trashed.trashed[0].trashedAt});
    // putBack runs without accepting, so a name mangled in the journal would make the folder look
    // altered and show up here.
    EXPECT_TRUE(outcome.changed.empty());
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join("\n").toStdString();
    ASSERT_EQ(outcome.restored.size(), 1u);
    EXPECT_EQ(snapshotTree(folder), before);
}

TEST(TrashRecovery, RestoredNamesFollowTheirPattern)
{
    TempDir folder;
    // Report.pdf does not exist in the folder, yet the suffix is still added: the function does
    // not ask whether the plain name is free, which is left to its caller.
    EXPECT_EQ(TrashRecovery::restoredName(url(folder / "Report.pdf")).path(), folder / "Report (restored).pdf");
    folder.write("Report (restored).pdf");
    EXPECT_EQ(TrashRecovery::restoredName(url(folder / "Report.pdf")).path(), folder / "Report (restored 2).pdf");
    EXPECT_EQ(TrashRecovery::restoredName(url(folder / "Notes")).path(), folder / "Notes (restored)");
    // The leading dot is part of the name and does not start an extension, so the suffix goes at
    // the end and not before ".bashrc".
    EXPECT_EQ(TrashRecovery::restoredName(url(folder / ".bashrc")).path(), folder / ".bashrc (restored)");
}

TEST(TrashRecovery, TrashRecordsReadByAnotherTrashReaderAndTheSizeCache)
{
    TrashScene scene;
    // Combines a byte that is not valid UTF-8, spaces, a non-ASCII letter and a literal "%41".
    // Unless the percent sign is itself escaped when written, the reader would turn that last part
    // into "A" and the paths would differ.
    const std::string oddName = std::string("bad\xff name %41 ü");
    const std::string file = scene.files.write(oddName, "x");
    const std::string folder = scene.files.mkdir("Big Folder");
    scene.files.write("Big Folder/a", std::string(100000, 'a'));
    scene.files.write("Big Folder/sub/b", std::string(5000, 'b'));
    // Measured while the folder is still at its original path. The figure counts allocated blocks,
    // directories included, and so differs from the 105000 bytes of file contents.
    const uint64_t usage = diskUsage(folder);
    const auto trashed = scene.trash({file, folder});
    ASSERT_EQ(trashed.trashed.size(), 2u);

    EXPECT_EQ(freedesktopPath(readFile(infoFileOf(trashed.trashed[0].trashedAt))), file);
    EXPECT_EQ(freedesktopPath(readFile(infoFileOf(trashed.trashed[1].trashedAt))), folder);

    // directorysizes: "<bytes> <info file mtime> <percent-encoded name>" per trashed folder.
    std::istringstream sizes(readFile(scene.home / "Trash/directorysizes"));
    std::string line;
    int lines = 0;
    while (std::getline(sizes, line)) {
        ++lines;
        std::istringstream fields(line);
        uint64_t bytes = 0;
        long long mtime = 0;
        std::string name;
        fields >> bytes >> mtime >> name;
        // Wraps the name in a group to reuse the decoder above. The space in "Big Folder" must be
        // encoded in the cache, or the stream extraction would stop at "Big".
        EXPECT_EQ(freedesktopPath("[Trash Info]\nPath=" + name), "Big Folder");
        EXPECT_EQ(bytes, usage);
        struct stat info {};
        ASSERT_EQ(::stat(infoFileOf(trashed.trashed[1].trashedAt).c_str(), &info), 0);
        EXPECT_EQ(mtime, info.st_mtim.tv_sec);
    }
    // One line for the folder and none for the plain file. The count also catches an empty cache,
    // for which the loop's checks would not run at all.
    EXPECT_EQ(lines, 1);
}

TEST(TrashRecovery, TrashingReportsEachItemOnItsOwn)
{
    TrashScene scene;
    EXPECT_TRUE(FileMoves::trashDetailed({}).trashed.empty());

    const std::string folder = scene.files.mkdir("F");
    const std::string inside = scene.files.write("F/inside.txt");
    // The inner file travels with its folder, so it is neither trashed separately nor reported as
    // missing. The path that does not exist fails without stopping the others.
    const auto result = FileMoves::trashDetailed({url(folder), url(inside), url(scene.files / "missing")});
    ASSERT_EQ(result.trashed.size(), 1u);
    EXPECT_EQ(result.trashed[0].original.path(), folder);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].startsWith("missing: ")) << result.failures[0].toStdString();

    // A refusal for lack of permission goes apart, for the administrator path.
    struct RefusingTrash : Trash {
        using Trash::Trash;
        std::optional<FileURL> trashItem(const FileURL& item, const std::optional<FileURL>&, const Reserving&) override
        {
            throw Error::posix(EACCES, item.path());
        }
    } refusing(Trash::current().locations());
    Trash* previous = Trash::install(&refusing);
    const auto denied = FileMoves::trashDetailed({url(scene.files.write("locked.txt"))});
    // Restored before the assertions, because a failing ASSERT returns from the test and would
    // leave a pointer to a local object installed as the current Trash.
    Trash::install(previous);
    ASSERT_EQ(denied.denied.size(), 1u);
    EXPECT_EQ(denied.denied[0].url.path(), scene.files / "locked.txt");
    EXPECT_TRUE(denied.failures.isEmpty());

    // Undo: last trashed first, one item each.
    const auto two = scene.trash({scene.files.write("1"), scene.files.write("2")});
    const auto undo = FileMoves::trashUndo(two.trashed);
    ASSERT_EQ(undo.transactions.size(), 2u);
    // The first transaction belongs to the item trashed second and leads back to its original
    // place. The undo is only inspected here, not carried out.
    EXPECT_EQ(undo.transactions[0][0].destination, two.trashed[1].original);
    EXPECT_EQ(undo.snapshots.size(), 2u);
}

// Stops the process before every change a trash command (move and record) makes, then before
// every change Put Back makes: the item is always in exactly one place with its contents, and
// after pruning no record lacks its item.
TEST(TrashRecovery, ACrashAtAnyPointLosesNoItem)
{
    TrashScene scene;
    const std::string file = scene.files / "item.txt";
    // The name can be fixed in advance because reset empties the Trash first, so "item.txt" is
    // free and needs no variation.
    const std::string trashedAt = scene.homeFiles() + "/item.txt";
    // Clears the Trash, the journal and the file before writing a fresh one, so leftovers of a
    // stopped run cannot influence the next.
    auto reset = [&](bool inTrash) {
        std::filesystem::remove_all(scene.home / "Trash");
        std::filesystem::remove_all(scene.journal().path());
        std::filesystem::remove_all(file);
        writeFile(file, "contents");
        if (inTrash) {
            ASSERT_TRUE(scene.trash({file}).failures.isEmpty());
        }
    };
    auto check = [&](long n) {
        const bool atHome = exists(file), inTrash = exists(trashedAt);
        // The two flags must differ, which rules out both an item that is lost and one present in
        // both places.
        ASSERT_NE(atHome, inTrash) << "after change " << n;
        EXPECT_EQ(readFile(atHome ? file : trashedAt), "contents");
        // A stop between recording and moving can leave a record without its item. Pruning has to
        // run before the records are checked, as only then are they expected to match the disk.
        TrashJournal::prune(scene.journal());
        for (const auto& record : TrashJournal::load(scene.journal()))
            EXPECT_TRUE(exists(record.trashedAt.path())) << "after change " << n;
        if (inTrash) {
            // The stop may fall right after the move, so this holds only if the .trashinfo is
            // complete before the item arrives in the Trash.
            EXPECT_EQ(freedesktopPath(readFile(infoFileOf(url(trashedAt)))), file) << "after change " << n;
        }
    };

    reset(false);
    // The callback checks what a stopped run left behind and then resets, so the next run starts
    // from the same state. Swapping the two would check a fresh scene instead.
    auto sweep = runCrashSweep([&] { scene.trash({file}); },
                               [&](long n, CrashOutcome) { check(n); reset(false); });
    EXPECT_TRUE(sweep.problem.empty()) << sweep.problem;
    // Guards against a sweep that hardly stopped anywhere and would pass without having tested
    // much.
    EXPECT_GT(sweep.runs, 3);

    // The second sweep starts with the item already trashed and recorded, and its callback
    // restores that state, not the untrashed one.
    reset(true);
    sweep = runCrashSweep([&] { putBack(scene, {url(trashedAt)}); },
                          [&](long n, CrashOutcome) { check(n); reset(true); });
    EXPECT_TRUE(sweep.problem.empty()) << sweep.problem;
    EXPECT_GT(sweep.runs, 1);
}
