// The list view's tree of folders that open in place.
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"

namespace qs {

bool BrowserWindowController::listCanOpenFolders() const { return false; }
bool BrowserWindowController::treeFilterActive() const { return false; }
std::vector<std::shared_ptr<FileListNode>> BrowserWindowController::listChildren(const std::shared_ptr<FileListNode>&) { return {}; }
void BrowserWindowController::loadChildren(const std::shared_ptr<FileListNode>&) { }
std::vector<std::shared_ptr<FileListNode>> BrowserWindowController::filterTree(const std::vector<std::shared_ptr<FileListNode>>& nodes) { return nodes; }
void BrowserWindowController::rebuildListRoots(bool) { }
void BrowserWindowController::settleOpenFolder(const std::shared_ptr<FileListNode>&, bool) { }
void BrowserWindowController::restoreOpenFolders() { }
void BrowserWindowController::resetListTree()
{
    listRoots.clear();
    listNodes.clear();
}
int BrowserWindowController::listRow(const FileURL&) const { return -1; }
void BrowserWindowController::outlineViewItemWillExpand(FileListNode*) { }
void BrowserWindowController::outlineViewItemDidExpand(FileListNode*) { }
void BrowserWindowController::outlineViewItemDidCollapse(FileListNode*) { }
void BrowserWindowController::treeSegmentClicked(int) { }
void BrowserWindowController::collapseAllFolders() { }
void BrowserWindowController::collapseOneLevel() { }
void BrowserWindowController::expandShownFolders(std::optional<int>) { }
void BrowserWindowController::applyExpansion(const FileTree::Expansion&) { }
void BrowserWindowController::setTreeNotice(const QString& notice) { treeNotice = notice; }
void BrowserWindowController::contentFolderChangedOnDisk(const FileURL&) { }

} // namespace qs
