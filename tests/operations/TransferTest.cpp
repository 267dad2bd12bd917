/*
 * Runs copies and moves on real temporary folders and compares the lists in the result (moved,
 * remaining, failures, warnings, undo steps) with what is on disk afterwards. The tests go from
 * name collisions and planning through failures, cancelling and crashes to undo, sparse files and
 * names at the length limit. Errors and a second volume are produced by a FaultyFileSystem, or a
 * type derived from it, that is installed around the operation alone, so the checks after it see
 * the plain disk. Tests that replace an item keep a TestTrash alive for the whole round, as the
 * replaced item goes to the Trash.
 */
#include "operations/CollisionAnswers.h"
#include "operations/CrossVolumeMove.h"
#include "operations/FileMoves+Transfer.h"
#include "operations/FileUndo.h"
#include "operations/OperationError.h"
#include "operations/StagingFolders.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Error.h"
#include "support/CrashHarness.h"
#include "support/FaultyFileSystem.h"
#include "support/SampleTrees.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;
using FileMoves::CollisionChoice;

namespace {

// Usually a separate memory file system, but it can be on the same volume as /tmp, so tests that
// use it ask isSameVolume first.
constexpr const char* kOtherVolume = "/dev/shm";

// Destination folders are passed with isDirectory set. Sources keep the default even when they are
// folders.
FileURL url(const std::string& path, bool isDirectory = false)
{
    return FileURL::fromPath(path, isDirectory);
}

// Keeps the given order and does not look at the disk, so a test can list a source that does not
// exist.
std::vector<FileURL> urls(const TempDir& dir, const std::vector<std::string>& names)
{
    std::vector<FileURL> result;
    for (const std::string& name : names)
        result.push_back(url(dir / name));
    return result;
}

// Reduces each item to its last component, so items of the same name from different folders look
// equal. Where that matters, as in the planning test, whole URLs are compared.
std::vector<std::string> names(const std::vector<FileURL>& list)
{
    std::vector<std::string> result;
    for (const FileURL& item : list)
        result.push_back(item.lastPathComponent());
    return result;
}

std::vector<std::string> texts(const std::vector<QString>& list)
{
    std::vector<std::string> result;
    for (const QString& text : list)
        result.push_back(text.toStdString());
    return result;
}

// Gives the same choice for any item; the choice is captured by value, so the returned function
// can outlive this call.
FileMoves::CollisionAnswer answering(CollisionChoice choice)
{
    return [choice](const FileURL&) { return choice; };
}

// Builds the text through Error::posix, so the tests check which errno came through and do not
// depend on the wording.
std::string posixText(int errnum)
{
    return Error::posix(errnum).message().toStdString();
}

// Records the progress calls in order. The callback captures this, so the object must stay in
// place for as long as the transfer may report.
struct Progress {
    std::vector<std::pair<int, int>> calls;
    FileMoves::ItemProgress callback()
    {
        return [this](int handled, int total) { calls.emplace_back(handled, total); };
    }
};

} // namespace

// --- Collisions --------------------------------------------------------------------------------

TEST(Transfer, CollisionAnswersTable)
{
    struct Case {
        CollisionChoice choice;
        bool copying;
        std::vector<std::string> moved;     // final names at the destination, in order
        std::vector<std::string> remaining; // sources not transferred
        std::vector<std::string> pending;
        std::string occupant;               // contents of taken.txt at the destination afterwards
        size_t failures;
        std::vector<std::pair<int, int>> progress;
    };
    // Skipped and refused items count as handled too, so these three steps are expected for each
    // choice but stop. There the report ends after {1, 3}.
    const std::vector<std::pair<int, int>> all = {{1, 3}, {2, 3}, {3, 3}};
    // The second of three sources collides, so each choice shows what happens to the item before
    // and the item after it. Under stop both taken.txt and last.txt are remaining and pending.
    // Under skip and reject taken.txt is remaining but not pending, since it has been dealt with.
    const std::vector<Case> cases = {
        {CollisionChoice::keepBoth, true, {"first.txt", "taken copy.txt", "last.txt"}, {}, {}, "old", 0, all},
        {CollisionChoice::keepBoth, false, {"first.txt", "taken copy.txt", "last.txt"}, {}, {}, "old", 0, all},
        {CollisionChoice::replace, true, {"first.txt", "taken.txt", "last.txt"}, {}, {}, "new", 0, all},
        {CollisionChoice::replace, false, {"first.txt", "taken.txt", "last.txt"}, {}, {}, "new", 0, all},
        {CollisionChoice::skip, true, {"first.txt", "last.txt"}, {"taken.txt"}, {}, "old", 0, all},
        {CollisionChoice::skip, false, {"first.txt", "last.txt"}, {"taken.txt"}, {}, "old", 0, all},
        {CollisionChoice::stop, true, {"first.txt"}, {"taken.txt", "last.txt"}, {"taken.txt", "last.txt"}, "old", 0,
         {{1, 3}}},
        {CollisionChoice::stop, false, {"first.txt"}, {"taken.txt", "last.txt"}, {"taken.txt", "last.txt"}, "old",
         0, {{1, 3}}},
        {CollisionChoice::reject, true, {"first.txt", "last.txt"}, {"taken.txt"}, {}, "old", 1, all},
        {CollisionChoice::reject, false, {"first.txt", "last.txt"}, {"taken.txt"}, {}, "old", 1, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.choice)) + (c.copying ? " copy" : " move"));
        TestTrash trash;
        TempDir source, destination;
        source.write("first.txt", "1");
        source.write("taken.txt", "new");
        source.write("last.txt", "3");
        destination.write("taken.txt", "old");
        Progress progress;
        std::vector<FileURL> asked;
        // Notes each question as well as answering it, to prove that the two sources with free
        // names are never asked about.
        const auto collision = [&](const FileURL& item) {
            asked.push_back(item);
            return c.choice;
        };
        const FileMoves::Result result =
            FileMoves::transfer(urls(source, {"first.txt", "taken.txt", "last.txt"}), destination.url(), c.copying,
                                collision, {}, progress.callback());

        EXPECT_EQ(names(asked), std::vector<std::string>{"taken.txt"});
        EXPECT_EQ(names(result.moved), c.moved);
        // There is one transfer record for each moved item, which is what allows transfers[1]
        // below to stand for taken.txt.
        EXPECT_EQ(result.transfers.size(), c.moved.size());
        for (const std::string& name : c.moved)
            EXPECT_TRUE(exists(destination / name)) << name;
        EXPECT_EQ(names(result.remaining), c.remaining);
        EXPECT_EQ(names(result.pending()), c.pending);
        EXPECT_EQ(readFile(destination / "taken.txt"), c.occupant);
        EXPECT_EQ(result.failures.size(), c.failures);
        EXPECT_EQ(progress.calls, c.progress);
        // Whatever was not transferred is still where it was.
        for (const std::string& name : c.remaining)
            EXPECT_TRUE(exists(source / name)) << name;
        if (c.choice == CollisionChoice::skip) {
            EXPECT_EQ(names(result.skipped), std::vector<std::string>{"taken.txt"});
        }
        if (c.choice == CollisionChoice::reject) {
            EXPECT_EQ(texts(result.failures),
                      std::vector<std::string>{"taken.txt: An item with this name already exists at the destination."});
        }
        if (c.choice == CollisionChoice::replace) {
            EXPECT_EQ(trash.items().size(), 1u); // the previous item went to the Trash, not away
            // A replacement needs one more step back than a plain transfer: the new item has to go
            // and the previous one has to return.
            EXPECT_EQ(result.transfers[1].undo.size(), 2u);
        }
        // Whatever the choice, the staging folder used on the way must be gone once the transfer
        // returns.
        EXPECT_EQ(stagingCount(destination.path()), 0u);
    }
}

TEST(Transfer, KeepBothTakesTheNextFreeCopyName)
{
    TempDir dir;
    dir.write("notes", "text");
    // Copying into the item's own folder needs no collision answer: it takes a copy name by
    // itself. This first copy gets "notes copy", which forces the second on to "notes copy 2".
    FileMoves::copy({url(dir / "notes")}, dir.url());
    const FileMoves::Result second = FileMoves::copy({url(dir / "notes")}, dir.url());
    EXPECT_EQ(names(second.moved), std::vector<std::string>{"notes copy 2"});
    EXPECT_EQ(visibleNames(dir.path()), (std::set<std::string>{"notes", "notes copy", "notes copy 2"}));
    EXPECT_EQ(readFile(dir / "notes copy 2"), "text");
}

TEST(Transfer, PlanningFindsCollisionsAtTheDestinationAndWithinTheBatch)
{
    TempDir one, two, destination;
    one.write("a.txt");
    one.write("b.txt");
    one.write("folder/inner.txt");
    two.write("a.txt");
    two.write("c.txt");
    one.write("\xC3\xA9t\xC3\xA9.txt");   // "été" composed
    two.write("e\xCC\x81te\xCC\x81.txt"); // decomposed: another name on Linux
    destination.write("b.txt");
    // A check that follows links would report this name as free, because the link's target does
    // not exist.
    ASSERT_EQ(::symlink("/nowhere", (destination / "c.txt").c_str()), 0); // a dangling link is taken too
    const std::vector<FileURL> sources = {url(one / "a.txt"),          url(one / "b.txt"),
                                          url(one / "folder"),         url(one / "folder/inner.txt"),
                                          url(two / "a.txt"),          url(two / "c.txt"),
                                          url(one / "\xC3\xA9t\xC3\xA9.txt"), url(two / "e\xCC\x81te\xCC\x81.txt"),
                                          url(one / "a.txt")};
    // Nine sources go in. folder/inner.txt is covered by folder, and the second one/a.txt is a
    // repeat, which leaves seven. b.txt and c.txt clash with entries at the destination, and
    // two/a.txt clashes with the a.txt planned before it. The two accented names differ in their
    // bytes and so do not clash.
    const FileMoves::TransferPlan plan = FileMoves::planTransfer(sources, destination.url(), true);
    EXPECT_EQ(plan.sources.size(), 7u); // the item inside a chosen folder and the repeat are dropped
    EXPECT_EQ(plan.collisions, (std::vector<FileURL>{url(one / "b.txt"), url(two / "a.txt"), url(two / "c.txt")}));

    // A move drops what is already in the destination; a copy there collides with itself.
    destination.write("here.txt");
    // One source already lies in the destination and one comes from elsewhere, so the same list
    // shows the difference between move and copy.
    const std::vector<FileURL> here = {url(destination / "here.txt"), url(one / "a.txt")};
    EXPECT_EQ(FileMoves::planTransfer(here, destination.url(), false).sources,
              std::vector<FileURL>{url(one / "a.txt")});
    EXPECT_EQ(FileMoves::planTransfer(here, destination.url(), true).collisions,
              std::vector<FileURL>{url(destination / "here.txt")});
}

TEST(Transfer, CollectingAnswersAppliesToAllAndStopsWithNothingDone)
{
    TempDir dir;
    const std::vector<FileURL> collisions = urls(dir, {"1", "2", "3", "4"});
    // asked is the number of questions expected before the collecting ends; stored is the choice
    // for each of the four items, or nothing when the user stops.
    struct Case {
        std::vector<FileMoves::CollisionAnswers::Answer> answers; // what the sheets answer, in order
        size_t asked;
        std::optional<std::vector<CollisionChoice>> stored;
    };
    using A = FileMoves::CollisionAnswers::Answer;
    // In the second case item 1 is skipped, and the answer for item 2 carries the flag that
    // applies it to the rest, so items 3 and 4 get keepBoth after two questions. In the third case
    // stop discards the two answers already given.
    const std::vector<Case> cases = {
        {{A{CollisionChoice::skip}, A{CollisionChoice::replace}, A{CollisionChoice::keepBoth}, A{CollisionChoice::skip}},
         4,
         std::vector{CollisionChoice::skip, CollisionChoice::replace, CollisionChoice::keepBoth, CollisionChoice::skip}},
        {{A{CollisionChoice::skip}, A{CollisionChoice::keepBoth, true}},
         2,
         std::vector{CollisionChoice::skip, CollisionChoice::keepBoth, CollisionChoice::keepBoth,
                     CollisionChoice::keepBoth}},
        {{A{CollisionChoice::skip}, A{CollisionChoice::replace}, A{CollisionChoice::stop}}, 3, std::nullopt},
        {{A{CollisionChoice::replace, true}}, 1, std::vector(4, CollisionChoice::replace)},
    };
    for (const Case& c : cases) {
        size_t asked = 0;
        const auto answers =
            FileMoves::CollisionAnswers::collect(collisions, dir.url(), [&](const FileURL&, const FileURL& folder) {
                EXPECT_EQ(folder, dir.url());
                // The at() call throws if a question is asked beyond the scripted answers, instead
                // of reading past the end.
                return c.answers.at(asked++);
            });
        EXPECT_EQ(asked, c.asked);
        // Must be an ASSERT: the loop below reads both optionals and relies on the two being
        // filled or empty together.
        ASSERT_EQ(answers.has_value(), c.stored.has_value());
        if (!answers)
            continue;
        for (size_t i = 0; i < collisions.size(); ++i)
            EXPECT_EQ(answers->function()(collisions[i]), (*c.stored)[i]);
        EXPECT_EQ(answers->choice(url(dir / "unasked")), CollisionChoice::reject); // no answer: refused
    }
}

// --- Sources and destinations ------------------------------------------------------------------

TEST(Transfer, MovingIntoTheFolderItIsInDoesNothingButCounts)
{
    TempDir dir;
    dir.write("a.txt", "a");
    // Taken before the link is added, so the link has to be removed again before the final
    // comparison.
    const TreeSnapshot before = snapshotTree(dir.path());
    // The destination is given through a link, so its path differs from the source's folder.
    // Comparing path text would miss that both are the same folder.
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "link").c_str()), 0);
    Progress progress;
    const FileMoves::Result result =
        FileMoves::move({url(dir / "a.txt")}, url(dir / "link", true), {}, {}, progress.callback());
    // The item is neither moved, remaining nor failed. Only the progress call {1, 1} shows that it
    // was handled, so that the count still reaches the total.
    EXPECT_TRUE(result.moved.empty());
    EXPECT_TRUE(result.transfers.empty());
    EXPECT_TRUE(result.remaining.empty());
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{1, 1}}));
    ::unlink((dir / "link").c_str());
    EXPECT_EQ(snapshotTree(dir.path()), before);
}

TEST(Transfer, FailuresAreOneLinePerItemAndTheBatchGoesOn)
{
    for (const bool copying : {true, false}) {
        SCOPED_TRACE(copying ? "copy" : "move");
        TempDir source;
        source.write("ok1.txt", "1");
        source.write("tree/inner/deep.txt", "d");
        source.write("ok2.txt", "2");
        // into a subfolder of a source, a source that vanished, and a clash without an answer
        const FileURL subfolder = url(source / "tree/inner", true);
        source.write("tree/inner/taken.txt", "old");
        source.write("taken.txt", "new");
        // The destination lies inside "tree", so that source cannot go there, while the plain
        // files around it can. The three bad items sit between two good ones to show that the
        // batch carries on past them.
        const std::vector<FileURL> sources = urls(source, {"ok1.txt", "tree", "gone.txt", "taken.txt", "ok2.txt"});
        // The last argument is an empty collision function, which makes the clash on taken.txt a
        // refusal.
        const FileMoves::Result result = FileMoves::transfer(sources, subfolder, copying, {});

        EXPECT_EQ(names(result.moved), (std::vector<std::string>{"ok1.txt", "ok2.txt"}));
        EXPECT_EQ(names(result.failed), (std::vector<std::string>{"tree", "gone.txt", "taken.txt"}));
        EXPECT_EQ(names(result.remaining), names(result.failed));
        // Failed items are remaining but not pending: pending is for items that were not reached.
        EXPECT_TRUE(result.pending().empty());
        EXPECT_EQ(texts(result.failures),
                  (std::vector<std::string>{
                      "tree: " + OperationErrors::transferIntoItself().message().toStdString(),
                      "gone.txt: " + posixText(ENOENT),
                      "taken.txt: An item with this name already exists at the destination.",
                  }));
        // The refused clash must leave both files as they were, the one at the destination and the
        // one at the source.
        EXPECT_EQ(readFile(source / "tree/inner/taken.txt"), "old");
        EXPECT_EQ(readFile(source / "taken.txt"), "new");
        EXPECT_TRUE(exists(source / "tree/inner/deep.txt"));
        EXPECT_EQ(stagingCount(subfolder.path()), 0u);
    }
}

TEST(Transfer, ADestinationThatIsGoneGivesTheDisconnectedLine)
{
    TempDir source;
    source.write("a.txt");
    source.write("b");
    // The destination folder is never created. Both items report it on a line of their own,
    // although the cause is the same, and the text replaces the plain errno message.
    const FileMoves::Result result =
        FileMoves::copy(urls(source, {"a.txt", "b"}), url(source / "unplugged/Drive", true));
    EXPECT_EQ(texts(result.failures),
              (std::vector<std::string>{
                  "a.txt: the destination is no longer available. If it was a drive or a network share, it may "
                  "have been disconnected.",
                  "b: the destination is no longer available. If it was a drive or a network share, it may have "
                  "been disconnected.",
              }));
}

TEST(Transfer, AFolderAndAnItemInsideItTransferOnce)
{
    TempDir source, destination;
    source.write("folder/inside.txt", "x");
    // The folder is listed twice, along with a file inside it. One entry must arrive, with no
    // "folder copy" and no loose inside.txt beside it.
    const FileMoves::Result result = FileMoves::copy(
        {url(source / "folder"), url(source / "folder/inside.txt"), url(source / "folder")}, destination.url());
    EXPECT_EQ(names(result.moved), std::vector<std::string>{"folder"});
    EXPECT_EQ(visibleNames(destination.path()), std::set<std::string>{"folder"});
    EXPECT_EQ(snapshotTree(destination / "folder"), snapshotTree(source / "folder"));
}

TEST(Transfer, AMoveOntoAVolumeWithoutPermissionsWarns)
{
    TempDir source, destination(kOtherVolume);
    // On a single volume the move would be a plain rename, and nothing could be lost that is worth
    // a warning.
    if (CrossVolumeMove::isSameVolume(source.url(), destination.url()))
        GTEST_SKIP() << "/tmp and /dev/shm are one volume here";
    source.write("a.txt", "data");
    source.write("b.txt", "data");
    // statfs failing makes the destination count as a volume that keeps no POSIX metadata.
    struct Probe : FaultyFileSystem {
        // Fails for any path, so the volume's type cannot be learned and the cautious answer is
        // taken.
        int statfs(const char*, struct statfs*) override
        {
            errno = EIO;
            return -1;
        }
    } noMetadata;
    FileMoves::Result result;
    {
        ScopedFileSystem installed(noMetadata);
        result = FileMoves::move(urls(source, {"a.txt", "b.txt"}), destination.url(), {});
    }
    EXPECT_EQ(names(result.moved), (std::vector<std::string>{"a.txt", "b.txt"}));
    // There is one warning for each item and none for the batch as a whole. The missing metadata
    // is no failure: both moves are done.
    EXPECT_EQ(texts(result.warnings),
              (std::vector<std::string>{
                  "a.txt was moved to a volume that does not keep permissions or extended attributes.",
                  "b.txt was moved to a volume that does not keep permissions or extended attributes.",
              }));
    EXPECT_TRUE(result.failures.empty());
}

// Shows one folder under a second path, as a bind mount does: the real mount where this process
// may mount, and otherwise the seam answering the folder's identity for the second path.
class SecondView {
public:
    // When the bind mount is refused, mounted_ stays false and no alias is installed, so shown()
    // returns false and the caller can skip the round. In the other mode the seam is installed
    // from here until this object is destroyed.
    SecondView(const std::string& folder, const std::string& view, bool realMount) : view_(view)
    {
        ::mkdir(view.c_str(), 0755);
        if (realMount)
            mounted_ = ::mount(folder.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) == 0;
        else
            aliases_.emplace(std::make_unique<Aliasing>(folder, view));
    }
    // MNT_DETACH takes the mount out of the tree even if something still has it open. Declare the
    // view after its TempDir, so that the mount is gone before the TempDir is destroyed.
    ~SecondView()
    {
        if (mounted_)
            ::umount2(view_.c_str(), MNT_DETACH);
    }
    bool shown() const { return mounted_ || aliases_.has_value(); }

private:
    struct Aliasing : FaultyFileSystem {
        Aliasing(std::string folder, std::string view) : folder_(std::move(folder)), view_(std::move(view)) {}
        // Redirects status queries alone. The view folder on disk stays empty, so identity checks
        // see the aliased folder, while calls that go elsewhere do not.
        int statAt(int dirFd, const char* path, struct stat* status, int flags) override
        {
            const std::string given(path);
            // The prefix must end at a component boundary: for the view "/t/View", the paths
            // "/t/View" and "/t/View/inner" match but "/t/Viewer" does not. Other paths go through
            // unchanged.
            if (given.rfind(view_, 0) != 0 || (given.size() > view_.size() && given[view_.size()] != '/'))
                return FaultyFileSystem::statAt(dirFd, path, status, flags);
            // Swaps the view's prefix for the folder's: with the folder "/t/Project",
            // "/t/View/inner" is answered as "/t/Project/inner".
            return FaultyFileSystem::statAt(dirFd, (folder_ + given.substr(view_.size())).c_str(), status, flags);
        }
        std::string folder_, view_;
    };
    // The member order matters: scope_ refers to the object owned by fs_, so fs_ must be built
    // first and destroyed last. Swapping the two would make scope_ dereference a pointer that is
    // not set yet.
    struct Installed {
        explicit Installed(std::unique_ptr<Aliasing> fs) : fs_(std::move(fs)), scope_(*fs_) {}
        std::unique_ptr<Aliasing> fs_;
        ScopedFileSystem scope_;
    };
    std::string view_;
    bool mounted_ = false;
    std::optional<Installed> aliases_;
};

TEST(Transfer, AFolderSeenUnderASecondPathIsNotCopiedIntoItself)
{
    // The seam first: should the check fail there, the test ends before a real mount could
    // make a copy that never ends.
    for (const bool realMount : {false, true}) {
        SCOPED_TRACE(realMount ? "bind mount" : "identity through the seam");
        TempDir dir;
        dir.write("Project/inner/notes.txt", "n");
        const SecondView view(dir / "Project", dir / "View", realMount);
        if (!view.shown())
            continue; // mounting is not permitted here; the seam case covers the check
        // The destination's path has nothing in common with the source's below the temporary
        // folder, so only comparing the identity of the folders can show that one lies inside the
        // other.
        const FileMoves::Result result = FileMoves::copy({url(dir / "Project")}, url(dir / "View/inner", true));
        EXPECT_TRUE(result.moved.empty());
        ASSERT_EQ(texts(result.failures),
                  std::vector<std::string>{"Project: "
                                           + OperationErrors::transferIntoItself().message().toStdString()});
        // Looks into the real folder, where a copy through the view would have ended up.
        EXPECT_EQ(visibleNames(dir / "Project/inner"), std::set<std::string>{"notes.txt"});
    }
}

TEST(Transfer, TaggedItemsGoToAVolumeThatTakesNoAttributesWithOneWarningEach)
{
    for (const bool copying : {true, false}) {
        SCOPED_TRACE(copying ? "copy" : "move");
        TempDir source, destination;
        source.write("tagged.txt", "t");
        source.write("Folder/inner.txt", "i");
        source.write("plain.txt", "p");
        // Folder itself carries no tag; the file inside it does. This shows that a folder's
        // contents decide whether it gets a warning.
        for (const char* tagged : {"tagged.txt", "Folder/inner.txt"})
            ASSERT_EQ(::setxattr((source / tagged).c_str(), "user.xdg.tags", "Red", 3, 0), 0);
        // The destination is another mount, one that refuses every `user.` attribute.
        struct OtherMount : FaultyFileSystem {
            std::string from, to;
            // Refuses renames that lead from the source tree to the destination tree, as two
            // mounts would. Renames within the destination still work, and the copy needs them to
            // get from staging to its final name.
            int renameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, unsigned flags) override
            {
                // The added slash keeps the match to entries inside the two folders, so that a
                // sibling whose name merely starts the same is not caught.
                if (std::string(oldPath).rfind(from + "/", 0) == 0 && std::string(newPath).rfind(to + "/", 0) == 0) {
                    errno = EXDEV;
                    return -1;
                }
                return FaultyFileSystem::renameAt(oldDirFd, oldPath, newDirFd, newPath, flags);
            }
        } mount;
        mount.from = source.path();
        mount.to = destination.path();
        mount.fail(FileCall::setxattr, 1, EOPNOTSUPP, true);
        FileMoves::Result result;
        {
            ScopedFileSystem installed(mount);
            result = FileMoves::transfer(urls(source, {"tagged.txt", "Folder", "plain.txt"}), destination.url(),
                                         copying, {});
        }
        // The streamed message is evaluated only when the check fails, so front() is not reached
        // on an empty list.
        EXPECT_TRUE(result.failures.empty()) << texts(result.failures).front();
        EXPECT_EQ(names(result.moved), (std::vector<std::string>{"tagged.txt", "Folder", "plain.txt"}));
        const std::string verb = copying ? " was copied" : " was moved";
        // Three items give two warnings, since plain.txt has no attributes to lose. Folder is
        // warned about once, under its own name and not that of the inner file.
        EXPECT_EQ(texts(result.warnings),
                  (std::vector<std::string>{
                      "tagged.txt" + verb + ", but its tags and other extended attributes could not be kept on that volume.",
                      "Folder" + verb + ", but its tags and other extended attributes could not be kept on that volume.",
                  }));
        // Two items carry tags, yet a single refused call is expected: the answer is remembered
        // for the volume and not asked for again with each file.
        EXPECT_EQ(mount.calls(FileCall::setxattr), 1) << "one probe for the volume";
        EXPECT_EQ(readFile(destination / "Folder/inner.txt"), "i");
        EXPECT_LT(::lgetxattr((destination / "tagged.txt").c_str(), "user.xdg.tags", nullptr, 0), 0);
        // A copy leaves the source in place. A move must remove it even though the tags could not
        // be carried over, because a warning does not hold the move back.
        EXPECT_EQ(exists(source / "tagged.txt"), copying);
        EXPECT_EQ(stagingCount(destination.path()) + stagingCount(source.path()), 0u);
    }
}

// --- Faults, cancellation and crashes --------------------------------------------------------

TEST(Transfer, AFailureOnTheThirdOfFiveItemsLeavesTheOthersDone)
{
    // Each item is put in place by exactly one rename: failing the third rename fails the
    // third item at its last step.
    for (const bool copying : {true, false}) {
        SCOPED_TRACE(copying ? "copy" : "move");
        TempDir source, destination;
        const std::vector<std::string> all = {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"};
        for (const std::string& name : all)
            source.write(name, name);
        FaultyFileSystem fs;
        // The count works across the batch, so rename 3 belongs to 3.txt as long as each item uses
        // one rename. If a step with another rename were added, this number would hit a different
        // item.
        fs.fail(FileCall::rename, 3, EIO);
        FileMoves::Result result;
        {
            ScopedFileSystem installed(fs);
            result = FileMoves::transfer(urls(source, all), destination.url(), copying, {});
        }
        // Proves that the injected error was really met, and met once; otherwise the lists below
        // would be checked against an ordinary run.
        EXPECT_EQ(fs.injected(), 1);
        EXPECT_EQ(names(result.moved), (std::vector<std::string>{"1.txt", "2.txt", "4.txt", "5.txt"}));
        EXPECT_EQ(texts(result.failures), std::vector<std::string>{"3.txt: " + posixText(EIO)});
        EXPECT_EQ(names(result.remaining), std::vector<std::string>{"3.txt"});
        EXPECT_EQ(visibleNames(destination.path()), (std::set<std::string>{"1.txt", "2.txt", "4.txt", "5.txt"}));
        // Each file holds its own name as its content, so this shows that the right source
        // survived, also when moving.
        EXPECT_EQ(readFile(source / "3.txt"), "3.txt");
        EXPECT_EQ(stagingCount(destination.path()), 0u);
        EXPECT_EQ(stagingCount(source.path()), 0u);
    }
}

TEST(Transfer, CancellingDuringTheThirdItemLeavesNothingOfItAndTheRestRemaining)
{
    TempDir source, destination;
    const std::vector<std::string> all = {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"};
    for (const std::string& name : all)
        source.write(name, std::string(1000, 'x'));
    bool cancelled = false;
    // Sets the flag from inside the third item's byte reports, so the cancel arrives when that
    // copy has begun and there is something to clean up.
    const auto byteProgress = [&](const QString& name, int64_t) {
        if (name == QStringLiteral("3.txt"))
            cancelled = true;
    };
    Progress progress;
    const FileMoves::Result result = FileMoves::copy(urls(source, all), destination.url(), {}, byteProgress,
                                                     progress.callback(), [&] { return cancelled; });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(names(result.moved), (std::vector<std::string>{"1.txt", "2.txt"}));
    EXPECT_EQ(names(result.remaining), (std::vector<std::string>{"3.txt", "4.txt", "5.txt"}));
    // After a cancel all remaining items are pending, including the one that was interrupted, so
    // the batch could be taken up again from there.
    EXPECT_EQ(names(result.pending()), names(result.remaining));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(folderEntries(destination.path()).size(), 2u); // no partial copy, no staging folder
    // The interrupted item is not counted as handled, so there is no {3, 5}.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}}));
}

TEST(Transfer, ACrashAtAnyCallLosesNoSourceItem)
{
    for (const char* base : {"/tmp", kOtherVolume}) {
        SCOPED_TRACE(base);
        TempDir source, destination(base);
        // Decides which of the two routes is being swept: renaming in place, or copying to the
        // other volume and then removing the source.
        const bool crossing = !CrossVolumeMove::isSameVolume(source.url(), destination.url());
        if (std::string(base) == kOtherVolume && !crossing)
            continue; // one volume here: the first round covered it
        const auto makeSources = [&] {
            source.write("a.txt", "alpha");
            source.write("folder/b.txt", "beta");
            source.write("folder/sub/c.txt", "gamma");
            source.write("d.txt", std::string(100000, 'd'));
        };
        const std::vector<std::string> all = {"a.txt", "folder", "d.txt"};
        std::map<std::string, TreeSnapshot> original;
        // The snapshots are taken again after each rebuild, so a run is compared with exactly the
        // trees it started from.
        const auto resetSources = [&] {
            makeSources();
            for (const std::string& name : all)
                original[name] = snapshotTree(source / name);
        };
        resetSources();
        const auto result = runCrashSweep(
            [&] {
                const FileMoves::Result moved = FileMoves::move(urls(source, all), destination.url(), {});
                // A failed item would otherwise appear in the result alone, and the sweep would
                // take the run for a good one.
                if (!moved.failures.empty())
                    throw std::runtime_error(moved.failures.front().toStdString());
            },
            [&](long n, CrashOutcome outcome) {
                SCOPED_TRACE("stopped at call " + std::to_string(n));
                // A stopped run may leave an item at the source, at the destination or at both,
                // but wherever its name shows, the tree must be whole. A half-written copy under
                // the final name breaks this, and so does a source folder that is removed piece by
                // piece under its own name.
                for (const std::string& name : all) {
                    const bool atSource = exists(source / name);
                    const bool atDestination = visibleNames(destination.path()).count(name) > 0;
                    ASSERT_TRUE(atSource || atDestination) << name << " is gone from both places";
                    if (atSource) {
                        ASSERT_EQ(snapshotTree(source / name), original[name]) << name;
                    }
                    if (atDestination) {
                        ASSERT_EQ(snapshotTree(destination / name), original[name]) << name;
                    }
                }
                // The rule above would also hold if nothing had been moved, so a run that gets to
                // the end must have emptied the source as well.
                if (outcome == CrashOutcome::completed) {
                    EXPECT_TRUE(visibleNames(source.path()).empty());
                }
                // Clears all entries, including staging leftovers of a stopped run, so that the
                // next run does not meet collisions or remains from this one.
                for (const auto& [name, isDir] : folderEntries(destination.path()))
                    std::filesystem::remove_all(destination / name);
                for (const auto& [name, isDir] : folderEntries(source.path()))
                    std::filesystem::remove_all(source / name);
                resetSources();
            });
        EXPECT_TRUE(result.problem.empty()) << result.problem;
        // The sweep must end with a run that was not stopped; otherwise the later calls were never
        // tested.
        EXPECT_EQ(result.last, CrashOutcome::completed);
        // One rename per item on one volume; a copy, a check and a removal across volumes.
        EXPECT_GT(result.runs, crossing ? 20 : 3);
    }
}

// --- Undo --------------------------------------------------------------------------------------

TEST(Transfer, UndoStepsUndoExactlyThatOperation)
{
    struct Case {
        const char* what;
        bool copying;
        CollisionChoice choice;
    };
    const std::vector<Case> cases = {
        {"copy", true, CollisionChoice::keepBoth},
        {"move", false, CollisionChoice::keepBoth},
        {"copy replacing", true, CollisionChoice::replace},
        {"move replacing", false, CollisionChoice::replace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTrash trash;
        // Source and destination share one root, so a single snapshot covers both sides of the
        // operation.
        TempDir root;
        root.write("source/a.txt", "a");
        root.write("source/folder/inside/b.txt", "b");
        root.write("source/same.txt", "new");
        root.write("destination/same.txt", "old");
        root.write("destination/other.txt", "stays");
        const TreeSnapshot before = snapshotTree(root.path(), false);

        const FileMoves::Result result =
            FileMoves::transfer(urls(root, {"source/a.txt", "source/folder", "source/same.txt"}),
                                url(root / "destination", true), c.copying, answering(c.choice));
        ASSERT_TRUE(result.failures.empty()) << result.failures.front().toStdString();
        ASSERT_EQ(result.transfers.size(), 3u);
        // Guards the last comparison: if the transfer had changed nothing, an undo that does
        // nothing would pass as well.
        ASSERT_NE(snapshotTree(root.path(), false), before);

        std::vector<FileUndo::Transaction> transactions;
        // Each item's steps form a transaction of their own. An empty one would mean that the item
        // cannot be undone, so it ends the test here.
        for (const FileMoves::Transfer& transfer : result.transfers) {
            ASSERT_FALSE(transfer.undo.empty());
            transactions.push_back(transfer.undo);
        }
        const FileUndo::Outcome outcome = FileUndo::execute(transactions, false);
        EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join('\n').toStdString();
        // In the replacing cases this also requires the old same.txt to be back at the
        // destination, with its content "old".
        EXPECT_EQ(snapshotTree(root.path(), false), before);
    }
}

TEST(Transfer, AnUnreadableSnapshotTransfersWithoutUndoAndWarns)
{
    TempDir source, destination;
    source.write("folder/a.txt", "a");
    // The capture is the only reader of folder entries after the copy's own.
    FaultyFileSystem fs;
    bool armed = false;
    // The first rename puts the finished copy in place, so failures begin with the next readdir.
    // If five were made so far, the fault is set for call 6 onwards. The armed flag keeps later
    // renames from moving that point.
    fs.onCall = [&](FileCall kind, long) {
        if (kind == FileCall::rename && !armed) {
            armed = true;
            fs.fail(FileCall::readdir, int(fs.calls(FileCall::readdir)) + 1, EACCES, true);
        }
    };
    FileMoves::Result result;
    {
        ScopedFileSystem installed(fs);
        result = FileMoves::copy({url(source / "folder")}, destination.url());
    }
    ASSERT_EQ(result.transfers.size(), 1u);
    // The transfer is still recorded as done, and an empty undo list is what marks it as not
    // undoable.
    EXPECT_TRUE(result.transfers[0].undo.empty());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_TRUE(result.warnings[0].startsWith(QStringLiteral("folder transferred, but undo is unavailable: ")))
        << result.warnings[0].toStdString();
    EXPECT_TRUE(exists(destination / "folder/a.txt"));
}

// Each item's snapshot is captured while the next item is copied: the records and their
// warnings still come in the items' order.
TEST(Transfer, SnapshotsCapturedAlongsideTheNextCopyKeepTheItemsOrder)
{
    TempDir source, destination;
    const std::vector<std::string> items = {"first", "second", "third", "fourth"};
    for (const std::string& name : items)
        source.write(name + "/a.txt", name);
    FaultyFileSystem fs;
    // The capture runs alongside the next copy, so calls reach this object from more than one
    // thread at a time.
    fs.takeConcurrentCalls();
    // Only the capture opens a copy by its final path.
    fs.failPath(destination / "first", EACCES);
    // Failing items 1 and 3 but not 2 and 4 makes a shifted or swapped record visible, since a
    // record and its neighbour differ in whether they can be undone.
    fs.failPath(destination / "third", EACCES);
    FileMoves::Result result;
    {
        ScopedFileSystem installed(fs);
        result = FileMoves::copy(urls(source, items), destination.url());
    }
    ASSERT_EQ(result.transfers.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]);
        EXPECT_EQ(result.transfers[i].destination.lastPathComponent(), items[i]);
        EXPECT_EQ(result.transfers[i].undo.empty(), i == 0 || i == 2);
        EXPECT_EQ(readFile(destination / (items[i] + "/a.txt")), items[i]);
    }
    ASSERT_EQ(result.warnings.size(), 2U);
    EXPECT_TRUE(result.warnings[0].startsWith(QStringLiteral("first transferred, but undo"))) << result.warnings[0].toStdString();
    EXPECT_TRUE(result.warnings[1].startsWith(QStringLiteral("third transferred, but undo"))) << result.warnings[1].toStdString();
}

// --- Files with holes --------------------------------------------------------------------------

// Every road that writes a copy keeps the holes of a sparse file: a copy into another folder, a
// duplicate beside it, a copy replacing an item, and a move across volumes (two mounts of one
// file system refuse the rename, so it copies, verifies and removes).
TEST(Transfer, EveryCopyOfAFileWithHolesKeepsItsHoles)
{
    // run returns nothing, so an operation that fails shows up afterwards as a missing copy or as
    // wrong content at the path in copy.
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> run;
        const char* copy; // the copy's path in the folder
    };
    const std::vector<Case> cases = {
        {"copy", [](const TempDir& root) {
             FileMoves::copy({url(root / "source/sparse.img")}, url(root / "destination", true));
         }, "destination/sparse.img"},
        {"duplicate", [](const TempDir& root) {
             FileMoves::copy({url(root / "source/sparse.img")}, url(root / "source", true));
         }, "source/sparse copy.img"},
        {"copy replacing", [](const TempDir& root) {
             // The item to be replaced is an ordinary file with no holes, so the result cannot
             // have got its holes from it.
             root.write("destination/sparse.img", "the item replaced");
             FileMoves::transfer({url(root / "source/sparse.img")}, url(root / "destination", true), true,
                                 answering(CollisionChoice::replace));
         }, "destination/sparse.img"},
        {"move across volumes", [](const TempDir& root) {
             FaultyFileSystem fs;
             // Only the first rename is refused, which is the direct move. Later renames succeed,
             // so the copy can still be put in place.
             fs.fail(FileCall::rename, 1, EXDEV);
             ScopedFileSystem installed(fs);
             CrossVolumeMove::move(url(root / "source/sparse.img"), url(root / "destination/sparse.img"));
         }, "destination/sparse.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTrash trash;
        TempDir root;
        root.mkdir("source");
        root.mkdir("destination");
        writeSparseFile(root / "source/sparse.img");
        // A second file of the same kind serves as the reference, because the move removes the
        // source before the comparison.
        writeSparseFile(root / "original.img");
        c.run(root);
        const std::string copy = root / c.copy;
        ASSERT_TRUE(std::filesystem::exists(copy));
        // Written as a plain comparison inside EXPECT_TRUE so that a mismatch does not print both
        // files in full.
        EXPECT_TRUE(readFile(copy) == readFile(root / "original.img"));
        // Holes that were filled with zeros read the same as before, so the content check cannot
        // notice them. The space allocated on disk does.
        EXPECT_LE(allocatedBytes(copy), allocatedBytes(root / "original.img") + sparseCopySlack);
    }
}

// --- Names at the file system's limit ----------------------------------------------------------

// A name of 255 bytes has no room for " copy": the copy's name is shortened by whole characters,
// keeping the suffix and the extension, so Duplicate, Keep Both, Make Alias and Compress work.
TEST(Transfer, NamesMadeFromANameAtTheLimitAreShortenedToFit)
{
    // 251 letters and the 4 bytes of ".txt" give 255. With " copy.txt" taking 9 bytes, 246 letters
    // are left at most.
    const std::string plain = std::string(251, 'n') + ".txt";
    std::string accented; // 2-byte characters up to 255 bytes, so a cut could split one
    // Stops at 252 bytes, which is 126 characters, and ".md" makes it 255. Once " copy.md" takes
    // its 8 bytes, 247 are left, an odd number that would split a character, so the cut has to go
    // back to 246.
    while (accented.size() + 2 <= 253)
        accented += "\xC3\xA9";
    accented += ".md";
    // The extension alone takes up almost the whole name and cannot be kept along with the suffix,
    // so the expected ending is " copy" with nothing after it.
    const std::string longExtension = "a." + std::string(253, 'e');
    struct Case {
        std::string name;
        std::string ending; // what the copy's name ends with
    } cases[] = {
        {plain, " copy.txt"},
        {accented, " copy.md"},
        {longExtension, " copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        TempDir dir;
        dir.write("source/" + c.name, "x");
        dir.write("other/" + c.name, "taken");
        const FileURL item = url(dir / ("source/" + c.name));
        // A character cut in half decodes to U+FFFD, so its absence shows that the name was
        // shortened between characters.
        const auto checkName = [&](const FileURL& made, const std::string& ending) {
            const std::string name = made.lastPathComponent();
            EXPECT_LE(name.size(), FileMoves::maxNameBytes);
            EXPECT_TRUE(name.ends_with(ending)) << name;
            EXPECT_FALSE(QString::fromUtf8(name.data(), qsizetype(name.size())).contains(QChar(0xFFFD))) << "whole characters";
        };
        const FileMoves::Result duplicated = FileMoves::copy({item}, url(dir / "source", true));
        ASSERT_TRUE(duplicated.failures.empty()) << duplicated.failures.front().toStdString();
        checkName(duplicated.moved.front(), c.ending);
        const FileMoves::Result again = FileMoves::copy({item}, url(dir / "source", true));
        ASSERT_TRUE(again.failures.empty()) << again.failures.front().toStdString();
        // substr(5) skips " copy" and leaves the extension: " copy.txt" becomes " copy 2.txt". An
        // ending without a dot gets the number alone.
        checkName(again.moved.front(), c.ending.find('.') == std::string::npos ? " copy 2" : " copy 2" + c.ending.substr(5));
        // The folder "other" already holds a file of the same full-length name, so this takes the
        // collision route, unlike the two duplicates before it.
        const FileMoves::Result keptBoth = FileMoves::transfer({item}, url(dir / "other", true), true,
                                                               answering(CollisionChoice::keepBoth));
        ASSERT_TRUE(keptBoth.failures.empty()) << keptBoth.failures.front().toStdString();
        checkName(keptBoth.moved.front(), c.ending);
        EXPECT_EQ(readFile(keptBoth.moved.front().path()), "x");

        // The alias name ends with the suffix itself, so no extension is expected after it.
        const FileMoves::AliasResult alias = FileMoves::madeAlias(item, url(dir / "source", true));
        ASSERT_TRUE(alias.alias) << alias.error->toStdString();
        checkName(*alias.alias, " alias");
        // The requested name is 4 bytes over the limit, 255 plus ".zip", so it is the part before
        // ".zip" that has to give way.
        const FileMoves::ArchiveResult archive =
            FileMoves::compressed({item}, url(dir / "source", true), c.name + ".zip");
        ASSERT_TRUE(archive.archive) << archive.error->toStdString();
        checkName(*archive.archive, ".zip");
    }
}
