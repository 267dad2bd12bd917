#include "views/FolderListing.h"

#include "model/FileTree.h"
#include "model/FileItemSort.h"
#include "model/FolderLink.h"
#include "model/MountPointRecords.h"
#include "model/ICloudDrive.h"
#include "model/SystemApplications.h"
#include "operations/FileMoves.h"
#include "operations/StagingFolders.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FreedMemory.h"
#include "settings/FolderViewSettings.h"

#include <cerrno>

namespace qs::FolderListing {

namespace {

// The records of the folder's entries. Staging folders left behind by an interrupted run of
// another process are removed here, where they are seen anyway; the records leave every
// staging folder out.
std::vector<FileItem> recordsOf(const FileURL& folder, bool showHidden, const CancellationToken& cancellation,
    std::function<void()> mountAnsweredLate)
{
    if (folder == ICloudDrive::documentsURL())
        return FileItem::makeCancellableListing(ICloudDrive::contents(FileTree::keys, showHidden), cancellation);
    if (auto merged = SystemApplications::contents(folder, FileTree::keys, showHidden))
        return FileItem::makeCancellableListing(*merged, cancellation);
    const HiddenFiles hidden = showHidden ? HiddenFiles::include : HiddenFiles::skip;
    // Mount points are examined apart, so one that does not answer holds up only its own row.
    const std::vector<FileURL> mountPoints = MountPointRecords::inFolder(folder, hidden);
    std::unordered_set<std::string> apart;
    for (const FileURL& point : mountPoints)
        apart.insert(point.lastPathComponent());
    std::vector<FileURL> staging;
    std::vector<FileItem> records = FileItem::makeCancellableListing(folder, hidden, cancellation, &staging,
        apart.empty() ? nullptr : &apart);
    StagingFolders::sweep(staging, StagingFolders::abandonedAge, StagingFolders::now());
    if (mountPoints.empty())
        return records;
    for (FileItem& record : MountPointRecords::make(mountPoints, std::move(mountAnsweredLate)))
        records.push_back(std::move(record));
    cancellation.checkCancellation();
    return foldersFirstSorted(std::move(records));
}

} // namespace

NavigationTarget target(const FileURL& url)
{
    NavigationTarget answer;
    answer.asked = url;
    // The user's applications folder is shown merged with the system's even on an account
    // that has none yet: it is made, so it shows, is watched and takes new entries as any other.
    SystemApplications::makeUserFolder(url);
    answer.target = FolderLink::target(url);
    int error = 0;
    const std::optional<ResourceValues> values
        = readResourceValues(answer.target, {ResourceKey::isDirectory, ResourceKey::isPackage}, &error);
    if (!values) {
        answer.errorText = FileMoves::openFailureText(answer.target, Error::posix(error, answer.target.path()).message());
        answer.isMissing = error == ENOENT || error == ENOTDIR;
        return answer;
    }
    answer.kind = values->isDirectory.value_or(false) ? NavigationTarget::Kind::folder : NavigationTarget::Kind::notAFolder;
    answer.isPackage = values->isPackage.value_or(false);
    return answer;
}

std::vector<FileItem> list(const FileURL& folder, bool showHidden, const CancellationToken& cancellation,
    std::function<void()> mountAnsweredLate)
{
    // The folder shown before was let go of (freed in the background) by now: its memory goes
    // back to the system before this listing takes its own, so the two are never resident
    // together; and what the listing itself let go of (its name keys) goes back before the
    // records are copied into rows. Here the window only waits for the listing, so the main
    // thread loses nothing.
    returnFreedMemory();
    std::vector<FileItem> records = recordsOf(folder, showHidden, cancellation, std::move(mountAnsweredLate));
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
