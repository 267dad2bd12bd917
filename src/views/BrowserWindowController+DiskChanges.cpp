// Keeping the pane in step with the disk: the shown folder's watcher, the watches of the open
// list folders and columns, and the re-check when the application becomes active. What only
// the disk can tell (does the shown folder still exist, is its volume a network one) is asked
// in the background, so a hung mount never stops the window.
#include "app/BrowserWindowController.h"
#include "app/SessionStore.h"
#include "model/FileListNode.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/files/MountTable.h"
#include "views/FolderListing.h"
#include "views/NavigationJob.h"

#include <QDir>

#include <unordered_set>

namespace qs {

namespace {

// The URLs of the open list folders below the roots. Only open folders are walked into, so a
// large flat folder costs one look at each row; a folder reached twice counts once.
std::set<FileURL> openListFolders(const std::vector<FileListNodePtr>& roots)
{
    const auto isOpenWithChildren = [](const FileListNodePtr& node) { return node && node->isOpen && node->children; };
    std::set<FileURL> open;
    std::unordered_set<const FileListNode*> seen;
    std::vector<const FileListNode*> pending;
    for (const FileListNodePtr& root : roots)
        if (isOpenWithChildren(root))
            pending.push_back(root.get());
    while (!pending.empty()) {
        const FileListNode* node = pending.back();
        pending.pop_back();
        if (!seen.insert(node).second)
            continue;
        open.insert(node->item.url);
        for (const FileListNodePtr& child : *node->children)
            if (isOpenWithChildren(child))
                pending.push_back(child.get());
    }
    return open;
}

} // namespace

void BrowserWindowController::handleDirectoryChangedOnDisk()
{
    if (location.kind() != Location::Kind::folder || holdsDiskChanges())
        return;
    if (isRenamingInline) {
        shownFolderChangedWhileRenaming = true;
        return;
    }
    if (const std::optional<FileURL> watched = directoryWatcher.watchedURL()) {
        const FileURL url = *watched;
        directoryWatcher.stop();
        directoryWatcher.start(url);
    }
    checkShownFolder();
}

// The folder's watcher tells of a stream of changes only once it pauses (0.4 s) or has gone
// on for 2 s: an operation that the views follow, putting thousands of items back into an
// emptied folder, would leave the list empty that long, or to its end. Its first items done
// have such a folder checked and reread at once; the rest of the stream, and every change to a
// list that shows items (a reread of which costs the interface its length), show as the watcher
// reports them.
void BrowserWindowController::operationMovedFirstItems()
{
    if (operationChangesShownFolder() && !isRenamingInline && items.empty())
        checkShownFolder();
}

void BrowserWindowController::inlineRenameEnded()
{
    isRenamingInline = false;
    if (std::exchange(shownFolderChangedWhileRenaming, false))
        handleDirectoryChangedOnDisk();
}

void BrowserWindowController::checkShownFolder()
{
    if (!shownFolderCheck.begin(directory))
        return; // the running check answers for this change too: it is asked again then
    // Only a folder at the shown path is refreshed; a file that took the folder's name counts
    // as the folder having vanished, so it is never handed to another application. Where the
    // pane goes instead is found on the same trip to the disk.
    const FileURL folder = directory;
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);
    const QUuid token = shownFolderCheck.token();
    Tasks::shared().run(
        this,
        [folder, home](const CancellationToken&) {
            std::pair<NavigationTarget, std::optional<FileURL>> answer {FolderListing::target(folder), std::nullopt};
            if (answer.first.kind != NavigationTarget::Kind::folder)
                answer.second = SessionStore::resolve(folder.path(), home).url;
            return answer;
        },
        [this, token](std::pair<NavigationTarget, std::optional<FileURL>> answer) {
            shownFolderChecked(token, answer.first, answer.second);
        },
        [this, token](std::exception_ptr) { shownFolderChecked(token, {}, std::nullopt); });
}

void BrowserWindowController::shownFolderChecked(const QUuid& token, const NavigationTarget& shown,
    const std::optional<FileURL>& nearest)
{
    if (!shownFolderCheck.end(token))
        return;
    const bool askedAgain = shownFolderCheck.takeAskedAgain();
    // The pane moved on, or is about to, or a file operation or a rename began, while the
    // disk was asked.
    if (!(location == Location::folder(shown.asked)) || navigationTarget.isRunning() || holdsDiskChanges())
        return;
    if (isRenamingInline) {
        shownFolderChangedWhileRenaming = true;
        return;
    }
    if (shown.kind != NavigationTarget::Kind::folder) {
        if (askedAgain)
            checkShownFolder(); // the folder changed again meanwhile: it may be back
        else if (nearest)
            navigate(*nearest, true);
        return;
    }
    // A reread of the folder under way takes the change along, and so does the reread started
    // here for a change seen while the disk was asked: the folder is read once more after it
    // has landed. Starting over instead would drop the listing under way, and a folder that
    // changes faster than it is read (items put back one after another) would show none of
    // them until the changes stop.
    std::shared_ptr<NavigationJob> reread = pendingNavigation.lock();
    const bool rereading = reread && reread->refreshingInPlace && reread->token == queryToken
        && reread->folder == shown.target && !reread->listingFailed;
    if (!rereading) {
        showFolder(shown, NavigationRequest {false, std::nullopt, false});
        reread = pendingNavigation.lock();
    }
    if (reread && (rereading || askedAgain))
        reread->readAgain = true;
}

void BrowserWindowController::refreshFromDisk()
{
    if (!window() || !window()->isVisible())
        return;
    rescanSidebar(FileURL());
    if (location.kind() != Location::Kind::folder || !shownVolumeCheck.begin(directory))
        return;
    // Local volumes report their changes; network ones are re-read when the user comes back.
    // Their file system is asked in the background: a network mount may not answer at all.
    const FileURL folder = directory;
    const QUuid token = shownVolumeCheck.token();
    Tasks::shared().run(
        this,
        [folder](const CancellationToken&) {
            // The mount table names the file system as mounted ("fuse.sshfs", "smb3"), which
            // the folder's own statfs cannot tell apart from local ones.
            const std::optional<std::string> table = MountTable::read();
            return table && MountTable::isOnNetworkMount(MountTable::parse(*table), folder.path());
        },
        [this, token, folder](bool isNetworkVolume) { shownVolumeChecked(token, folder, isNetworkVolume); });
}

void BrowserWindowController::shownVolumeChecked(const QUuid& token, const FileURL& folder, bool isNetworkVolume)
{
    if (!shownVolumeCheck.end(token))
        return;
    shownVolumeCheck.takeAskedAgain(); // an activation meanwhile is answered by this one
    if (!isNetworkVolume || !(location == Location::folder(folder)))
        return;
    handleDirectoryChangedOnDisk();
    std::vector<FileURL> watched;
    for (const auto& [watchedFolder, watcher] : contentWatches.watchers())
        watched.push_back(watchedFolder);
    for (const FileURL& watchedFolder : watched)
        contentFolderChangedOnDisk(watchedFolder);
}

void BrowserWindowController::updateContentWatches()
{
    if (location.kind() != Location::Kind::folder) {
        contentWatches.stop();
        return;
    }
    // A folder is watched from the moment its read starts, so a change made while it is read
    // (or just after, before a watch made on arrival would be in place) is not missed.
    std::set<FileURL> folders;
    if (viewMode == ViewMode::list) {
        folders = openListFolders(listTree.roots());
        for (const FileURL& url : listTree.foldersBeingRead())
            folders.insert(url);
    } else if (viewMode == ViewMode::columns) {
        for (const auto& [url, children] : columnChildrenCache)
            folders.insert(url);
        for (int column = 0; columnBrowser && column < columnBrowser->columnCount(); ++column)
            if (const std::optional<FileURL> shown = columnBrowser->parentForItems(column))
                folders.insert(*shown);
    }
    folders.erase(directory);
    contentWatches.watch(folders);
}

} // namespace qs
