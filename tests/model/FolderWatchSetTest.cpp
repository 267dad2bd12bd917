/*
 * Checks which folders a FolderWatchSet watches and what it reports when they change, using real
 * directories and inotify watches but a clock the test moves by hand. A test sets onChange, passes
 * the wanted folders to watch, lets the service settle, changes something on disk and then calls
 * deliverAndAdvance to have the reports made. The settling before the change matters: a change
 * made before its watch is in place would go unseen.
 */
#include "model/FolderWatchSet.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <sys/stat.h>

namespace qs {
namespace {

using test::TempDir;

// Pads to two digits so that text order equals number order: 7 gives "a07" and 12 gives "a12".
std::string shallowName(int index)
{
    return (index < 10 ? "a0" : "a") + std::to_string(index);
}

class FolderWatchSetTest : public ::testing::Test {
protected:
    // Reads the kernel's events, then moves the clock; the watches asked for before and by
    // the callbacks are in place before and after.
    void deliverAndAdvance(double seconds)
    {
        events.settle();
        events.readEvents();
        queue.advance(seconds);
        events.settle();
    }
    FileURL folder(const std::string& relative) { return FileURL::fromPath(dir / relative, true); }
    // A watcher can exist without watching, for instance for a missing folder, so the keys of
    // watchers() alone would claim too much.
    std::set<FileURL> watchedURLs() const
    {
        std::set<FileURL> urls;
        for (const auto& [url, watcher] : set.watchers())
            if (watcher->isWatching())
                urls.insert(url);
        return urls;
    }

    // The order of these members matters: the set is built from the queue and the service, so it
    // comes after them and is destroyed before them, and the directory outlives them all.
    TempDir dir;
    FakeMainQueue queue;
    InotifyService events;
    FolderWatchSet set {queue, events};
};

TEST_F(FolderWatchSetTest, KeepsTheSixtyFourShallowestFolders)
{
    // 60 folders one level down and 10 two levels down: the deep ones are the surplus, and
    // of those the first four by path text get the remaining places.
    std::set<FileURL> all;
    for (int i = 0; i < 60; ++i) {
        const std::string name = shallowName(i);
        dir.mkdir(name);
        all.insert(folder(name));
    }
    for (int i = 0; i < 10; ++i) {
        const std::string name = "x/b" + std::to_string(i);
        dir.mkdir(name);
        all.insert(folder(name));
    }
    set.watch(all);
    events.settle();
    ASSERT_EQ(set.watchers().size(), 64u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(set.watchers().contains(folder("x/b" + std::to_string(i)))) << i;
    EXPECT_FALSE(set.watchers().contains(folder("x/b4")));
    EXPECT_EQ(events.kernelWatchCount(), 64);

    // Holds the addresses of the watchers. Asking for the same folders again must keep the very
    // same objects, as a watcher made anew could miss changes in between.
    std::map<FileURL, const DirectoryWatcher*> before;
    for (const auto& [url, watcher] : set.watchers())
        before[url] = watcher.get();
    set.watch(all);
    events.settle();
    std::map<FileURL, const DirectoryWatcher*> after;
    for (const auto& [url, watcher] : set.watchers())
        after[url] = watcher.get();
    EXPECT_EQ(after, before);

    // Leaving out six watched folders frees six places for the next six unwatched ones.
    std::set<FileURL> fewer = all;
    // Takes out a00 to a05, which leaves 54 shallow and 10 deep folders: exactly 64, so now all of
    // them fit.
    for (int i = 0; i < 6; ++i) {
        const std::string name = shallowName(i);
        fewer.erase(folder(name));
    }
    set.watch(fewer);
    events.settle();
    EXPECT_EQ(set.watchers().size(), 64u);
    EXPECT_EQ(watchedURLs(), fewer);
    EXPECT_EQ(events.kernelWatchCount(), 64);

    // Shallow folders that join later take the places of deeper ones already watched.
    std::set<FileURL> more = fewer;
    // Adding a60 to a63 makes 58 shallow folders, which leaves 6 places for the deep ones: x/b0 to
    // x/b5 stay and x/b6 to x/b9 go.
    for (int i = 60; i < 64; ++i) {
        const std::string name = shallowName(i);
        dir.mkdir(name);
        more.insert(folder(name));
    }
    set.watch(more);
    events.settle();
    EXPECT_EQ(set.watchers().size(), 64u);
    for (int i = 60; i < 64; ++i)
        EXPECT_TRUE(set.watchers().contains(folder(shallowName(i)))) << i;
    EXPECT_FALSE(set.watchers().contains(folder("x/b9")));
    EXPECT_TRUE(set.watchers().contains(folder("x/b0")));
    EXPECT_EQ(events.kernelWatchCount(), 64);

    set.stop();
    EXPECT_TRUE(set.watchers().empty());
    // Checked without settling first: the kernel watches are gone once stop has returned.
    EXPECT_EQ(events.kernelWatchCount(), 0);
}

TEST_F(FolderWatchSetTest, ReportsTheChangedFolderUnderItsURL)
{
    dir.mkdir("one");
    dir.mkdir("two");
    std::vector<FileURL> reports;
    set.onChange = [&](const FileURL& url) { reports.push_back(url); };
    set.watch({folder("one"), folder("two")});
    events.settle();
    std::ofstream(dir / "two/new.txt") << "x";
    std::ofstream(dir / "two/other.txt") << "x";
    deliverAndAdvance(0.5);
    // Two new files, which cause several events, make a single report, and the untouched folder
    // makes none.
    EXPECT_EQ(reports, std::vector<FileURL> {folder("two")});
}

TEST_F(FolderWatchSetTest, FolderCreatedAfterWatchingStaysUnwatchedWhileInTheSet)
{
    std::vector<FileURL> reports;
    set.onChange = [&](const FileURL& url) { reports.push_back(url); };
    set.watch({folder("later")});
    events.settle();
    // A missing folder still takes an entry in the set, with a watcher that is idle.
    EXPECT_EQ(set.watchers().size(), 1u);
    EXPECT_FALSE(set.watchers().at(folder("later"))->isWatching());

    dir.mkdir("later");
    // The URL is already in the set, so its idle watcher is kept and not started again, although
    // the folder exists by now.
    set.watch({folder("later")});
    events.settle();
    std::ofstream(dir / "later/file") << "x";
    deliverAndAdvance(0.5);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(set.watchers().at(folder("later"))->isWatching());

    // Once it leaves the set and comes back it is watched.
    set.watch({});
    // The empty set above dropped the idle watcher, so this call makes a new one, which finds the
    // folder.
    set.watch({folder("later")});
    events.settle();
    EXPECT_TRUE(set.watchers().at(folder("later"))->isWatching());
}

TEST_F(FolderWatchSetTest, DeletedFolderIsReportedOnceAndItsWatcherGoesIdle)
{
    dir.mkdir("gone");
    std::vector<FileURL> reports;
    set.onChange = [&](const FileURL& url) { reports.push_back(url); };
    set.watch({folder("gone")});
    events.settle();
    ASSERT_EQ(::rmdir((dir / "gone").c_str()), 0);
    deliverAndAdvance(0.5);
    // The second round would show a late duplicate, since removing a watched folder yields more
    // than one kernel event.
    deliverAndAdvance(0.5);
    EXPECT_EQ(reports, std::vector<FileURL> {folder("gone")});
    EXPECT_FALSE(set.watchers().at(folder("gone"))->isWatching());
    // The kernel drops the watch along with the folder, and the service's count has to follow.
    EXPECT_EQ(events.kernelWatchCount(), 0);
}

TEST_F(FolderWatchSetTest, ReplacedFolderIsWatchedAfreshAtItsPath)
{
    dir.mkdir("docs");
    std::vector<FileURL> reports;
    set.onChange = [&](const FileURL& url) { reports.push_back(url); };
    set.watch({folder("docs")});
    events.settle();

    // Saved the way many programs save: the new folder takes the old one's name.
    dir.mkdir("docs.new");
    // An inotify watch stays with the folder, not with its name, so after this rename the old
    // watch would be following docs.old.
    ASSERT_EQ(std::rename((dir / "docs").c_str(), (dir / "docs.old").c_str()), 0);
    ASSERT_EQ(std::rename((dir / "docs.new").c_str(), (dir / "docs").c_str()), 0);
    deliverAndAdvance(0.5);
    // The two renames are reported as one change.
    EXPECT_EQ(reports.size(), 1u);

    std::ofstream(dir / "docs/inside") << "x";
    deliverAndAdvance(0.5);
    EXPECT_EQ(reports.size(), 2u);
    // The old folder lives on under another name, but its watch has been given up, so the number
    // of reports stays at 2.
    std::ofstream(dir / "docs.old/ignored") << "x";
    deliverAndAdvance(0.5);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(FolderWatchSetTest, CallbackMayChangeTheSet)
{
    dir.mkdir("a");
    dir.mkdir("b");
    // Runs while the change in "a" is being reported and drops the watcher of that same folder, so
    // the set must cope with losing a watcher during its own report.
    set.onChange = [&](const FileURL&) { set.watch({folder("b")}); };
    set.watch({folder("a"), folder("b")});
    events.settle();
    std::ofstream(dir / "a/x") << "x";
    deliverAndAdvance(0.5);
    EXPECT_EQ(set.watchers().size(), 1u);
    EXPECT_TRUE(set.watchers().contains(folder("b")));
}

} // namespace
} // namespace qs
