#include "views/FolderListing.h"

#include "model/FileTree.h"
#include "model/FolderLink.h"
#include "model/ICloudDrive.h"
#include "model/SystemApplications.h"
#include "operations/FileMoves.h"
#include "operations/StagingFolders.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FreedMemory.h"
#include "settings/FolderViewSettings.h"

namespace qs::FolderListing {

namespace {

std::vector<FileURL> entriesOf(const FileURL& folder, bool showHidden)
{
    if (folder == ICloudDrive::documentsURL())
        return ICloudDrive::contents(FileTree::keys, showHidden);
    if (auto merged = SystemApplications::contents(folder, FileTree::keys, showHidden))
        return std::move(*merged);
    std::vector<FileURL> entries = contentsOfDirectory(folder, showHidden ? HiddenFiles::include : HiddenFiles::skip);
    // Staging folders left behind by an interrupted run of another process are removed here,
    // where they are seen anyway; the listing below leaves every staging name out.
    StagingFolders::sweep(entries, StagingFolders::abandonedAge, StagingFolders::now());
    return entries;
}

} // namespace

NavigationTarget target(const FileURL& url)
{
    NavigationTarget answer;
    answer.asked = url;
    answer.target = FolderLink::target(url);
    int error = 0;
    const std::optional<ResourceValues> values
        = readResourceValues(answer.target, {ResourceKey::isDirectory, ResourceKey::isPackage}, &error);
    if (!values) {
        answer.errorText = FileMoves::openFailureText(answer.target, Error::posix(error, answer.target.path()).message());
        return answer;
    }
    answer.kind = values->isDirectory.value_or(false) ? NavigationTarget::Kind::folder : NavigationTarget::Kind::notAFolder;
    answer.isPackage = values->isPackage.value_or(false);
    return answer;
}

std::vector<FileItem> list(const FileURL& folder, bool showHidden, const CancellationToken& cancellation)
{
    // The folder shown before was let go of (freed in the background) by now: its memory goes
    // back to the system before this listing takes its own, so the two are never resident
    // together; and what the listing itself let go of (its name keys) goes back before the
    // records are copied into rows. Here the window only waits for the listing, so the main
    // thread loses nothing.
    returnFreedMemory();
    std::vector<FileItem> records = FileItem::makeCancellableListing(entriesOf(folder, showHidden), cancellation);
    returnFreedMemory();
    return records;
}

std::vector<FileListNodePtr> nodesFor(const std::vector<FileItem>& items)
{
    std::vector<FileListNodePtr> nodes;
    nodes.reserve(items.size());
    for (const FileItem& item : items)
        nodes.push_back(FileListNode::make(item));
    return nodes;
}

std::unordered_map<FileURL, FileListNodePtr> registryOf(const std::vector<FileListNodePtr>& nodes)
{
    std::unordered_map<FileURL, FileListNodePtr> registry;
    registry.reserve(nodes.size());
    for (const FileListNodePtr& node : nodes)
        registry.emplace(node->item.url, node);
    return registry;
}

FolderViewStyle style(const FileURL& folder, bool refreshingInPlace)
{
    if (refreshingInPlace)
        return {};
    return FolderViewSettings::readStyle(folder);
}

} // namespace qs::FolderListing
