/*
 * Builds small directory trees on disk and checks which folders FileTree::expansion lists, in what
 * order, and when it sets the truncation flag. A test lays out its tree in a TempDir, calls the
 * walk through expand, and turns the result into relative paths or child names to compare with an
 * exact list. Because those lists are ordered, they also pin the breadth-first queue and the
 * sorting inside a folder. The later tests cover links, nested roots, cancellation, folders that
 * vanish and hidden names.
 */
#include "model/FileTree.h"

#include "platform/files/FileStatus.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

using namespace qs;

namespace {

// Far above the entry count of the largest tree here (about 1000 files), so a test that keeps this
// default never stops at the limit.
constexpr int browserEntryLimit = 10000;

// The path need not exist: one test passes a missing folder through here. Roots that are links are
// built with FileURL::fromPath without the second argument instead.
FileURL folderURL(const std::string& path)
{
    return FileURL::fromPath(path, true);
}

// The parameters are in a different order from those of expansion, with the ones tests vary most
// in front. No maxDepth means the walk goes down as far as the tree does. The default isCancelled
// is an empty function, which would throw if called, so the walk has to check for it first.
FileTree::Expansion expand(const std::vector<FileURL>& roots, std::optional<int> maxDepth = std::nullopt,
    int entryLimit = browserEntryLimit, const std::function<bool()>& isCancelled = {}, bool showHidden = false,
    FileSortKey sortKey = FileSortKey::name, bool ascending = true)
{
    return FileTree::expansion(roots, maxDepth, showHidden, sortKey, ascending, entryLimit, isCancelled);
}

// Listed folders as paths relative to the base folder ("" for the base itself).
std::vector<std::string> listedFolders(const FileTree::Expansion& expansion, const test::TempDir& base)
{
    std::vector<std::string> folders;
    for (const auto& listing : expansion.listings) {
        // The extra 1 skips the slash after the base: with base "/t/x", the path "/t/x/r1/a"
        // becomes "r1/a". This holds only for folders below the base, so expected folders must not
        // be listed under a path outside it.
        std::string path = listing.folder.path();
        folders.push_back(path == base.path() ? std::string() : path.substr(base.path().size() + 1));
    }
    return folders;
}

// Keeps the order of the listing, so comparing the result with a vector checks sorting as well as
// content.
std::vector<std::string> childNames(const FileTree::Listing& listing)
{
    std::vector<std::string> names;
    for (const auto& child : listing.children)
        names.push_back(child.url.lastPathComponent());
    return names;
}

// Names run from file0 to file(count - 1). The folder is made separately, so it exists even when
// count is 0.
void writeFiles(const test::TempDir& dir, const std::string& folder, int count)
{
    dir.mkdir(folder);
    for (int i = 0; i < count; ++i)
        dir.write(folder + "/file" + std::to_string(i));
}

// The target is stored as given, so a relative one such as ".." is resolved from the folder
// holding the link, not from the working directory. A failed assertion leaves only this helper;
// the calling test goes on.
void symlinkAt(const std::string& target, const std::string& path)
{
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

} // namespace

TEST(FileTreeExpansion, NoRootsGiveNothing)
{
    const auto result = expand({});
    EXPECT_TRUE(result.listings.empty());
    EXPECT_FALSE(result.truncated);
}

// The roots are level one. Folder "a" still shows up as a child of "one" but gets no listing of
// its own, and stopping at the depth limit does not count as truncation.
TEST(FileTreeExpansion, DepthOneListsOnlyTheRoots)
{
    test::TempDir dir;
    dir.write("one/a/deep.txt");
    dir.write("two/b/deep.txt");
    const auto result = expand({folderURL(dir / "one"), folderURL(dir / "two")}, 1);
    EXPECT_EQ(listedFolders(result, dir), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(childNames(result.listings[0]), std::vector<std::string>{"a"});
    EXPECT_FALSE(result.truncated);
}

TEST(FileTreeExpansion, WalksBreadthFirstInEachFoldersSortedOrder)
{
    test::TempDir dir;
    for (const char* path : {"r1/a/a1/x", "r1/b/b1/x", "r1/a/a2/x", "r2/c/c1/x", "r1/file"})
        dir.write(path);
    const std::vector<FileURL> roots = {folderURL(dir / "r1"), folderURL(dir / "r2")};

    // Traced through the queue: r1 and r2 wait first, listing r1 appends r1/a and r1/b, listing r2
    // appends r2/c, and only then do the folders one level further down follow.
    EXPECT_EQ(listedFolders(expand(roots), dir),
        (std::vector<std::string>{"r1", "r2", "r1/a", "r1/b", "r2/c", "r1/a/a1", "r1/a/a2", "r1/b/b1", "r2/c/c1"}));

    // Descending by name: children and the queue both follow the folder's own order.
    const auto descending = expand(roots, 3, browserEntryLimit, {}, false, FileSortKey::name, false);
    // Depth 3 still reaches r1/b/b1: r1 is level one, r1/b two, b1 three. The roots keep the order
    // they were given in; descending order applies only among the children of one folder.
    EXPECT_EQ(listedFolders(descending, dir),
        (std::vector<std::string>{"r1", "r2", "r1/b", "r1/a", "r2/c", "r1/b/b1", "r1/a/a2", "r1/a/a1", "r2/c/c1"}));
    // Plain descending order would put "file" first. Folders come before files in both directions.
    EXPECT_EQ(childNames(descending.listings[0]), (std::vector<std::string>{"b", "a", "file"}));
}

// The walk compares the entries gathered so far with the limit before it opens the next folder,
// never in the middle of one. With 5, 5 and 1 files and a limit of 10, the counts before the
// folders are 0, 5 and 10, so the third is left out and the result is truncated. With 5, 4 and 1
// the count before the third is 9, so it is listed.
TEST(FileTreeExpansion, EntryLimitIsTestedBeforeEachFolder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> roots; // folder, files in it
        int entryLimit;
        size_t expectedListings;
        bool expectedTruncated;
    };
    const Case cases[] = {
        {"a started folder is listed in full", {{"big", 25}, {"small", 3}}, 10, 1, true},
        {"the last folder may pass the limit", {{"big", 25}}, 10, 1, false},
        {"reaching the limit exactly with the last folder", {{"a", 5}, {"b", 5}}, 10, 2, false},
        {"reaching the limit exactly with folders left", {{"a", 5}, {"b", 5}, {"c", 1}}, 10, 2, true},
        {"below the limit", {{"a", 5}, {"b", 4}, {"c", 1}}, 10, 3, false},
        {"no entries allowed", {{"a", 1}}, 0, 0, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TempDir dir;
        std::vector<FileURL> roots;
        for (const auto& [folder, files] : testCase.roots) {
            writeFiles(dir, folder, files);
            roots.push_back(folderURL(dir / folder));
        }
        const auto result = expand(roots, std::nullopt, testCase.entryLimit);
        EXPECT_EQ(result.listings.size(), testCase.expectedListings);
        EXPECT_EQ(result.truncated, testCase.expectedTruncated);
        // Index i fits both vectors because the roots are listed in the given order and hold files
        // only, so no subfolder listing comes between them.
        for (size_t i = 0; i < result.listings.size(); ++i)
            EXPECT_EQ(result.listings[i].children.size(), size_t(testCase.roots[i].second));
    }
}

TEST(FileTreeExpansion, SubfoldersWaitingAtTheLimitMarkTheResultTruncated)
{
    test::TempDir dir;
    writeFiles(dir, "root", 12);
    dir.mkdir("root/sub");
    // The root brings in 13 entries, 12 files and "sub", which passes the limit of 10. Had "sub"
    // not been waiting, the same count would have left the flag unset.
    const auto result = expand({folderURL(dir / "root")}, std::nullopt, 10);
    EXPECT_EQ(listedFolders(result, dir), std::vector<std::string>{"root"});
    EXPECT_TRUE(result.truncated);
}

TEST(FileTreeExpansion, LinksAndPackagesAreListedButNeverOpened)
{
    test::TempDir dir;
    dir.write("elsewhere/inside.txt");
    dir.write("root/Tool.app/Contents/Info.plist");
    dir.write("root/plain/x.txt");
    symlinkAt(dir / "elsewhere", dir / "root/link");
    const auto result = expand({folderURL(dir / "root")});

    EXPECT_EQ(listedFolders(result, dir), (std::vector<std::string>{"root", "root/plain"}));
    // The link to a folder and the package both report isDirectory, so that flag alone does not
    // decide whether the walk opens a child.
    std::set<std::string> folders;
    for (const auto& child : result.listings[0].children) {
        if (child.isDirectory)
            folders.insert(child.url.lastPathComponent());
    }
    EXPECT_EQ(folders, (std::set<std::string>{"Tool.app", "link", "plain"}));
}

TEST(FileTreeExpansion, RootLinkIsListedUnderItsOwnURLThroughItsTarget)
{
    test::TempDir dir;
    dir.write("target/inside.txt");
    dir.write("target/sub/deeper.txt");
    symlinkAt(dir / "target", dir / "link");
    // The root names the link itself, and the listing must carry this very URL so the caller can
    // match it to what it asked for.
    const FileURL root = FileURL::fromPath(dir / "link");
    const auto result = expand({root});

    ASSERT_EQ(result.listings.size(), 2u);
    EXPECT_EQ(result.listings[0].folder, root);
    // The temporary folder may itself lie behind a link, so the expected parent is the resolved
    // path. The children are given below the target, and "sub" is therefore listed there, not
    // below the link.
    const std::string targetPath = *resolvedRealPath(dir / "target");
    for (const auto& child : result.listings[0].children)
        EXPECT_EQ(child.url.deletingLastPathComponent().path(), targetPath);
    EXPECT_EQ(result.listings[1].folder.path(), targetPath + "/sub");
}

// A link to "." or to an ancestor leads back into the walked tree; following either would
// never end. Neither is opened, and a root that leads into a folder another root covers adds
// no second listing of the folders below.
TEST(FileTreeExpansion, LinksBackIntoTheTreeNeitherLoopNorDuplicate)
{
    test::TempDir dir;
    dir.write("root/sub/deeper/file.txt");
    // All three links lead to "root": "." from root, ".." from root/sub, and "../.." from
    // root/sub/deeper.
    symlinkAt(".", dir / "root/X11");
    symlinkAt("..", dir / "root/sub/up");
    symlinkAt("../..", dir / "root/sub/deeper/top");

    const auto walk = expand({folderURL(dir / "root")});
    EXPECT_EQ(listedFolders(walk, dir), (std::vector<std::string>{"root", "root/sub", "root/sub/deeper"}));
    EXPECT_FALSE(walk.truncated);

    // Given as roots, the links are each listed once, under their own URLs; the folders
    // below are listed once in all.
    const auto fromLinks = expand({FileURL::fromPath(dir / "root/X11"), folderURL(dir / "root"),
        FileURL::fromPath(dir / "root/sub/up")});
    // The three roots show the same children, among them root/sub, yet it is queued once because
    // its URL is the same whichever root it was found through.
    EXPECT_EQ(listedFolders(fromLinks, dir),
        (std::vector<std::string>{"root/X11", "root", "root/sub/up", "root/sub", "root/sub/deeper"}));
    EXPECT_EQ(childNames(fromLinks.listings[0]), childNames(fromLinks.listings[1]));
    EXPECT_FALSE(fromLinks.truncated);
}

// When "a" is listed, its child "a/b" is already waiting as a root and must not be queued a second
// time, or "a/b/c" would be at risk of doubling too.
TEST(FileTreeExpansion, NestedRootsAreNotListedAgainAsChildren)
{
    test::TempDir dir;
    dir.write("a/b/c/file.txt");
    const auto result = expand({folderURL(dir / "a"), folderURL(dir / "a/b")});
    EXPECT_EQ(listedFolders(result, dir), (std::vector<std::string>{"a", "a/b", "a/b/c"}));
}

TEST(FileTreeExpansion, CancelledBeforeStartListsNothing)
{
    test::TempDir dir;
    writeFiles(dir, "root", 3);
    const auto result = expand({folderURL(dir / "root")}, std::nullopt, browserEntryLimit, [] { return true; });
    EXPECT_TRUE(result.listings.empty());
    // A folder was still waiting, but truncation reports the entry limit only, not a cancellation.
    EXPECT_FALSE(result.truncated);
}

// Whenever the cancellation comes (before a folder or inside a large one), what comes back is
// the folders finished so far, each with all its children, and never the truncation flag.
TEST(FileTreeExpansion, CancellationKeepsOnlyFinishedFolders)
{
    test::TempDir dir;
    writeFiles(dir, "small", 3);
    writeFiles(dir, "large", 1000); // several cancellation polls inside its listing
    const std::vector<FileURL> roots = {folderURL(dir / "small"), folderURL(dir / "large")};
    const auto full = expand(roots);
    ASSERT_EQ(full.listings.size(), 2u);

    size_t lastSize = 0;
    // Runs the walk again and again, allowing one more poll each time, so the cancellation lands
    // at each successive poll until a run lists both folders.
    for (int allowedPolls = 0; lastSize < full.listings.size(); ++allowedPolls) {
        // Ends the test if more polls never lead to a complete walk, as the loop has no other
        // bound.
        ASSERT_LT(allowedPolls, 100) << "the walk never finished";
        SCOPED_TRACE(allowedPolls);
        int polls = 0;
        // With allowedPolls at 2, the first two calls return false and the third returns true. At
        // 0 the very first call cancels.
        const auto result = expand(roots, std::nullopt, browserEntryLimit, [&] { return polls++ >= allowedPolls; });
        EXPECT_FALSE(result.truncated);
        ASSERT_LE(result.listings.size(), full.listings.size());
        // Letting the walk go on longer must not yield fewer finished folders.
        EXPECT_GE(result.listings.size(), lastSize);
        for (size_t i = 0; i < result.listings.size(); ++i) {
            EXPECT_EQ(result.listings[i].folder, full.listings[i].folder);
            EXPECT_EQ(result.listings[i].children.size(), full.listings[i].children.size());
        }
        lastSize = result.listings.size();
    }
}

TEST(FileTreeExpansion, UnreadableFoldersAreListedEmpty)
{
    test::TempDir dir;
    dir.write("first/sub/file.txt");
    dir.write("going/file.txt");
    // Both roots are queued before the walk first asks whether to go on; the second one goes
    // away then, before it is listed.
    const auto result = expand({folderURL(dir / "first"), folderURL(dir / "going"), folderURL(dir / "missing")},
        std::nullopt, browserEntryLimit, [&] {
            // Runs at every poll; after the first one there is nothing left to remove, which
            // remove_all accepts without an error. Returning false keeps the walk going.
            std::filesystem::remove_all(dir / "going");
            return false;
        });
    // A folder that cannot be read keeps its place with an empty listing, so the caller still gets
    // an answer for it, and the walk carries on to first/sub.
    EXPECT_EQ(listedFolders(result, dir), (std::vector<std::string>{"first", "going", "missing", "first/sub"}));
    EXPECT_TRUE(result.listings[1].children.empty());
    EXPECT_TRUE(result.listings[2].children.empty());
    EXPECT_EQ(result.listings[3].children.size(), 1u);
}

TEST(FileTreeExpansion, HiddenFilesOnlyWhenAskedAndStagingFoldersNever)
{
    test::TempDir dir;
    dir.write("root/visible.txt");
    dir.write("root/.hidden");
    dir.mkdir("root/.quillstack-operation-1234");
    const FileURL root = folderURL(dir / "root");
    // Without showHidden, names that start with a dot are left out.
    EXPECT_EQ(childNames(expand({root}).listings[0]), std::vector<std::string>{"visible.txt"});
    const auto shown = expand({root}, std::nullopt, browserEntryLimit, {}, true);
    EXPECT_EQ(childNames(shown.listings[0]), (std::vector<std::string>{".hidden", "visible.txt"}));
    EXPECT_EQ(shown.listings.size(), 1u); // the staging folder is neither shown nor opened
}
