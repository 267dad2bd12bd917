// Keeping the pane in step with the disk: the shown folder's watcher, the watches of the open
// list folders and columns, and the re-check when the application becomes active.
#include "app/BrowserWindowController.h"
#include "app/SessionStore.h"
#include "model/FileListNode.h"
#include "model/FolderLink.h"
#include "platform/files/MountTable.h"
#include "platform/files/VolumeFacts.h"

#include <QDir>

namespace qs {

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
        for (const auto& [url, node] : listNodes)
            if (node->isOpen && node->children)
                folders.insert(url);
    } else if (viewMode == ViewMode::columns) {
        for (const auto& [url, children] : columnChildrenCache)
            folders.insert(url);
    }
    folders.erase(directory);
    contentWatches.watch(folders);
}

} // namespace qs
