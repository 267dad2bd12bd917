/*
 * Runs sidebar nodes against real folders in a temporary directory: which subfolders are listed,
 * how a background probe decides whether a row can expand, and what a rescan reports. Probes and
 * rescans work in background tasks and hand their answers to the main thread through the event
 * loop, so tests settle the tasks before reading a result. Direct listing with refreshChildren
 * updates the node before it returns. The last test checks the symbols chosen for folders and
 * volumes.
 */
#include "model/ICloudDrive.h"
#include "platform/files/MountedVolumes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "search/SidebarItem.h"
#include "search/SidebarNode.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

namespace qs {
namespace {

std::vector<std::string> sidebarNames(const std::vector<FileURL>& urls)
{
    std::vector<std::string> names;
    for (const FileURL& url : urls)
        names.push_back(url.lastPathComponent());
    return names;
}

// Waiting for the tasks isn't enough, since an answer is applied when the event loop delivers it.
// The rounds repeat because handling one answer may start another task.
void settleSidebarTasks()
{
    for (int round = 0; round < 3; ++round) {
        SidebarNode::listingTasks().waitForDone();
        QCoreApplication::processEvents();
    }
}

std::shared_ptr<SidebarNode> folderNode(const std::string& path)
{
    return std::make_shared<SidebarNode>(QStringLiteral("Test"), QStringLiteral("folder"),
        FileURL::fromPath(path, true), true, SidebarKind::folder(), std::nullopt);
}

// Counts expandability notifications about one node.
struct ExpandabilityCount {
    // The callback holds this object's address, so a counter must stay where it was built. Passing
    // the node limits the count to that node's notifications.
    explicit ExpandabilityCount(const SidebarNode* node)
        : token(NotificationCenter::defaultCenter().addObserver(
              SidebarNode::expandabilityDidChange, [this](const Notification&) { ++count; }, node))
    {
    }
    int count = 0;
    ObserverToken token;
};

TEST(SidebarNodeListing, SubfoldersLeaveOutHiddenPackagesFilesAndUnreadableEntries)
{
    test::TempDir temp;
    temp.mkdir("Top/Folder 10");
    temp.mkdir("Top/Folder 2");
    temp.mkdir("Top/.hidden");
    temp.mkdir("Top/Tool.app");
    temp.write("Top/notes.txt");
    temp.mkdir("Elsewhere/Linked/Inner");
    ASSERT_EQ(::symlink((temp / "Elsewhere/Linked").c_str(), (temp / "Top/alpha link").c_str()), 0);
    ASSERT_EQ(::symlink((temp / "missing").c_str(), (temp / "Top/broken").c_str()), 0);
    const FileURL top = FileURL::fromPath(temp / "Top", true);

    // Folder 2 precedes Folder 10 because digits compare as numbers, and alpha link comes first
    // because case is ignored. The link to a folder counts as one; the broken link doesn't.
    EXPECT_EQ(sidebarNames(SidebarNode::subdirectories(top)),
        (std::vector<std::string> {"alpha link", "Folder 2", "Folder 10"}));
    EXPECT_TRUE(SidebarNode::containsSubdirectory(top));

    // Only packages and hidden folders: nothing to expand.
    temp.mkdir("Apps/One.app");
    temp.mkdir("Apps/.cache");
    temp.write("Apps/readme");
    const FileURL apps = FileURL::fromPath(temp / "Apps", true);
    EXPECT_TRUE(SidebarNode::subdirectories(apps).empty());
    EXPECT_FALSE(SidebarNode::containsSubdirectory(apps));

    const FileURL missing = FileURL::fromPath(temp / "nowhere", true);
    EXPECT_TRUE(SidebarNode::subdirectories(missing).empty());
    EXPECT_FALSE(SidebarNode::containsSubdirectory(missing));

    // A link favourite lists its target's subfolders, carrying paths under the target.
    ASSERT_EQ(::symlink((temp / "Elsewhere").c_str(), (temp / "fav").c_str()), 0);
    const auto listed = SidebarNode::subdirectories(FileURL::fromPath(temp / "fav", true));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().path(), FileURL::fromPath(temp / "Elsewhere/Linked").standardized().path());
    EXPECT_TRUE(SidebarNode::containsSubdirectory(FileURL::fromPath(temp / "fav", true)));
}

TEST(SidebarNodeListing, AnAppContainersDocumentsIsTitledAndOrderedByItsApp)
{
    test::TempDir temp;
    // This override is process-wide, so the last line of the test must clear it; an ASSERT that
    // returned early would leave later tests with a deleted home.
    ICloudDrive::setHomeForTesting(FileURL::fromPath(temp / "home", true));
    temp.mkdir("home/Library/Mobile Documents/com~apple~CloudDocs/Middle");
    temp.write("home/Library/Mobile Documents/iCloud~com~example~Alpha/Documents/note.txt");
    temp.write("home/Library/Mobile Documents/iCloud~com~example~Zulu/Documents/note.txt");
    // Each container is listed through its Documents folder, so by plain folder names both rows
    // would be titled Documents. Middle sorts between the two app names to show that the order
    // follows the titles.
    const std::vector<FileURL> listed = SidebarNode::subdirectories(ICloudDrive::documentsURL());
    std::vector<QString> titles;
    for (const FileURL& url : listed)
        titles.push_back(SidebarNode::makeChild(url)->name);
    EXPECT_EQ(titles, (std::vector<QString> {QStringLiteral("Alpha"), QStringLiteral("Middle"), QStringLiteral("Zulu")}));
    ICloudDrive::setHomeForTesting(std::nullopt);
}

TEST(SidebarNodeProbe, NotifiesOnlyWhenTheAnswerChangesWhatWasKnown)
{
    test::TempDir temp;
    temp.mkdir("Empty");
    temp.mkdir("Full/Sub");
    auto empty = folderNode(temp / "Empty");
    auto full = folderNode(temp / "Full");
    ExpandabilityCount emptyNotes(empty.get());
    ExpandabilityCount fullNotes(full.get());

    empty->checkExpandabilityIfNeeded();
    full->checkExpandabilityIfNeeded();
    EXPECT_TRUE(full->isCheckingExpandability);
    full->checkExpandabilityIfNeeded(); // one probe at a time
    settleSidebarTasks();
    EXPECT_EQ(empty->cachedIsExpandable, false);
    // Unknown counts as not expandable, so a first answer of false is no change and posts nothing,
    // while a first true posts once.
    EXPECT_EQ(emptyNotes.count, 0);
    EXPECT_EQ(full->cachedIsExpandable, true);
    EXPECT_EQ(fullNotes.count, 1);
    EXPECT_FALSE(full->isCheckingExpandability);

    // The opposite answer later posts again.
    ASSERT_EQ(::rmdir((temp / "Full/Sub").c_str()), 0);
    // A known answer doesn't stop a later check: this one probes the disk again.
    full->checkExpandabilityIfNeeded();
    settleSidebarTasks();
    EXPECT_EQ(full->cachedIsExpandable, false);
    EXPECT_EQ(fullNotes.count, 2);

    // Other kinds are never probed.
    SidebarNode recents(QStringLiteral("Recents"), QStringLiteral("clock"), FileURL::fromPath(std::string("/"), true),
        false, SidebarKind::recents(), std::nullopt);
    recents.checkExpandabilityIfNeeded();
    EXPECT_FALSE(recents.isCheckingExpandability);
}

TEST(SidebarNodeProbe, AListingWhileAProbeRunsWinsOverTheProbe)
{
    test::TempDir temp;
    temp.mkdir("Folder/Sub");
    auto node = folderNode(temp / "Folder");
    ExpandabilityCount notes(node.get());
    node->checkExpandabilityIfNeeded();
    // The probe's answer reaches the main thread only with the event loop.
    ASSERT_EQ(::rmdir((temp / "Folder/Sub").c_str()), 0);
    // The probe may have seen Sub before it was removed. The listing sees the folder as it is now,
    // and a late true from the probe must not replace its false.
    node->refreshChildren();
    EXPECT_EQ(node->cachedIsExpandable, false);
    settleSidebarTasks();
    EXPECT_FALSE(node->isCheckingExpandability);
    EXPECT_EQ(node->cachedIsExpandable, false);
    EXPECT_EQ(notes.count, 0);
}

TEST(SidebarNodeRescan, ReportsFlipsForUnlistedNodesAndChangedListsForListedOnes)
{
    test::TempDir temp;
    temp.mkdir("Folder");
    auto node = folderNode(temp / "Folder");
    std::optional<bool> answer;
    const auto rescan = [&] {
        // Clearing first makes a callback that never comes show as an empty answer, which equals
        // neither true nor false.
        answer.reset();
        node->rescan([&](bool changed) { answer = changed; });
        settleSidebarTasks();
        return answer;
    };
    // Never listed: true only when expandability flipped (unknown counts as not expandable).
    EXPECT_EQ(rescan(), false);
    temp.mkdir("Folder/A");
    // The unlisted node goes from not expandable to expandable and reports true without building
    // children; the repeat below finds no flip.
    EXPECT_EQ(rescan(), true);
    EXPECT_FALSE(node->cachedChildren);
    EXPECT_EQ(rescan(), false);

    // Listed: the same list keeps the children; a renamed child that sorts elsewhere rebuilds.
    temp.mkdir("Folder/B");
    node->refreshChildren();
    // Holding this pointer keeps the old child alive, so a rebuilt one can't pass the comparison
    // by landing at the same address.
    const auto firstA = node->cachedChildren->at(0);
    EXPECT_EQ(rescan(), false);
    EXPECT_EQ(node->cachedChildren->at(0), firstA);
    ASSERT_EQ(::rename((temp / "Folder/A").c_str(), (temp / "Folder/C").c_str()), 0);
    EXPECT_EQ(rescan(), true);
    ASSERT_EQ(node->cachedChildren->size(), 2u);
    EXPECT_EQ(node->cachedChildren->at(0)->url.lastPathComponent(), "B");
    EXPECT_EQ(node->cachedChildren->at(1)->url.lastPathComponent(), "C");

    // Re-listing reuses child rows by URL.
    const auto b = node->cachedChildren->at(0);
    temp.mkdir("Folder/A2");
    // A2 now sorts first and pushes B from index 0 to 1, yet B must still be the same object.
    node->refreshChildren();
    EXPECT_EQ(node->cachedChildren->at(1), b);
}

TEST(SidebarSymbols, FolderAndVolumeSymbols)
{
    test::TempDir temp;
    temp.mkdir("DESKTOP");
    temp.mkdir("Downloads old");
    temp.write("file.txt");
    // Names match as a whole and without regard to case: DESKTOP gets the desktop symbol,
    // Downloads old a plain folder. github isn't on disk either and also goes by its name.
    const struct {
        std::string name;
        const char* symbol;
    } folders[] = {
        {"DESKTOP", "menubar.dock.rectangle"},
        {"Downloads old", "folder"},
        {"file.txt", "doc"},
        {"Music", "music.note"}, // missing: by its name
        {"github", "chevron.left.forwardslash.chevron.right"},
    };
    for (const auto& row : folders)
        EXPECT_EQ(SidebarItem::iconSymbol(FileURL::fromPath(temp / row.name)), QString::fromUtf8(row.symbol)) << row.name;

    // Not being local outweighs being internal, so this volume gets the connected-drive symbol
    // although isInternal is set.
    VolumeResourceValues network;
    network.isLocal = false;
    network.isInternal = true;
    VolumeResourceValues external;
    external.isLocal = true;
    external.isInternal = false;
    VolumeResourceValues internal;
    internal.isInternal = true;
    EXPECT_EQ(volumeSymbol(network), QStringLiteral("externaldrive.connected.to.line.below"));
    EXPECT_EQ(volumeSymbol(external), QStringLiteral("externaldrive"));
    EXPECT_EQ(volumeSymbol(internal), QStringLiteral("internaldrive"));
    EXPECT_EQ(volumeSymbol(std::nullopt), QStringLiteral("externaldrive"));
}

} // namespace
} // namespace qs
