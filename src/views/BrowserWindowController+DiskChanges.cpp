// Keeping the pane in step with the disk: the shown folder's watcher, the watches of the open
// list folders and columns, and the re-check when the application becomes active.
#include "app/BrowserWindowController.h"
#include "app/SessionStore.h"
#include "model/FileListNode.h"
#include "model/FolderLink.h"
#include "platform/files/MountTable.h"
#include "platform/files/VolumeFacts.h"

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
    if (location.kind() != Location::Kind::folder || busy || isRenamingInline)
        return;
    if (const std::optional<FileURL> watched = directoryWatcher.watchedURL()) {
        const FileURL url = *watched;
        directoryWatcher.stop();
        directoryWatcher.start(url);
    }
    // Only a folder at the shown path is refreshed; a file that took the folder's name counts
    // as the folder having vanished, so it is never handed to another application.
    const std::optional<FolderLink::Traits> traits = FolderLink::traits(directory);
    if (traits && traits->isDirectory) {
        reloadLocation();
        return;
    }
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);
    navigate(SessionStore::resolve(directory.path(), home).url, true);
}

void BrowserWindowController::refreshFromDisk()
{
    if (!window() || !window()->isVisible())
        return;
    rescanSidebar(FileURL());
    if (location.kind() != Location::Kind::folder)
        return;
    // Local volumes report their changes; network ones are re-read when the user comes back.
    const std::string type = VolumeFacts::fileSystemType(directory);
    if (type.empty() || !MountTable::isNetworkFileSystem(type))
        return;
    handleDirectoryChangedOnDisk();
    std::vector<FileURL> watched;
    for (const auto& [folder, watcher] : contentWatches.watchers())
        watched.push_back(folder);
    for (const FileURL& folder : watched)
        contentFolderChangedOnDisk(folder);
}

void BrowserWindowController::updateContentWatches()
{
    if (location.kind() != Location::Kind::folder) {
        contentWatches.stop();
        return;
    }
    std::set<FileURL> folders;
    if (viewMode == ViewMode::list) {
        folders = openListFolders(listTree.roots());
    } else if (viewMode == ViewMode::columns) {
        for (const auto& [url, children] : columnChildrenCache)
            folders.insert(url);
    }
    folders.erase(directory);
    contentWatches.watch(folders);
}

} // namespace qs
