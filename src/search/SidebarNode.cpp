#include "search/SidebarNode.h"

#include "model/FolderLink.h"
#include "model/ICloudDrive.h"
#include "model/SystemApplications.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/MountedVolumes.h"
#include "platform/files/Packages.h"
#include "platform/files/ResourceValues.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "search/SidebarItem.h"

#include <dirent.h>

#include <algorithm>
#include <map>

namespace qs {

namespace {

const ResourceKeys sidebarTraitKeys = {ResourceKey::isDirectory, ResourceKey::isPackage};

bool isShownSubfolder(const FileURL& entry)
{
    const auto traits = FolderLink::traits(entry);
    return traits && traits->isDirectory && !traits->isPackage;
}

// The sort key of a listed subfolder: an app container's Documents folder goes by the app.
QString sidebarSortName(const FileURL& entry)
{
    if (auto name = ICloudDrive::displayName(entry))
        return *name;
    return entry.lastPathComponentDisplay();
}

// The sidebar's pool: two threads are plenty for probes that mostly wait on the disk.
constexpr int sidebarListingThreads = 2;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

Tasks& SidebarNode::listingTasks()
{
    static Tasks tasks(sidebarListingThreads);
    return tasks;
}

SidebarNode::SidebarNode(QString name_, QString symbol_, FileURL url_, bool isFavorite_, SidebarKind kind_,
    std::optional<QColor> tint_)
    : name(std::move(name_))
    , symbol(std::move(symbol_))
    , url(std::move(url_))
    , isFavorite(isFavorite_)
    , kind(std::move(kind_))
    , tint(std::move(tint_))
{
}

std::vector<FileURL> SidebarNode::subdirectories(const FileURL& url)
{
    std::vector<FileURL> entries;
    if (url.standardized() == ICloudDrive::documentsURL().standardized()) {
        entries = ICloudDrive::contents(sidebarTraitKeys, false);
    } else if (auto merged = SystemApplications::contents(url, sidebarTraitKeys, false)) {
        entries = std::move(*merged);
    } else {
        try {
            entries = contentsOfDirectory(FolderLink::target(url), HiddenFiles::skip);
        } catch (const std::exception&) {
            return {};
        }
    }
    std::vector<std::pair<QString, FileURL>> kept;
    for (FileURL& entry : entries)
        if (isShownSubfolder(entry))
            kept.emplace_back(sidebarSortName(entry), std::move(entry));
    std::stable_sort(kept.begin(), kept.end(),
        [](const auto& a, const auto& b) { return LocalizedStandardOrder::compare(a.first, b.first) < 0; });
    std::vector<FileURL> result;
    result.reserve(kept.size());
    for (auto& [name, entry] : kept)
        result.push_back(std::move(entry));
    return result;
}

bool SidebarNode::containsSubdirectory(const FileURL& url)
{
    if (url.standardized() == ICloudDrive::documentsURL().standardized() || SystemApplications::overlay(url))
        return !subdirectories(url).empty();
    const FileURL folder = FolderLink::target(url);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.path().c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const FileURL child = folder.appendingPathComponent(name, entry->d_type == DT_DIR);
        if (entry->d_type == DT_DIR) {
            // A real folder needs no stat: only its name can make it a package.
            if (!isPackageExtension(child.pathExtension()))
                return true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            if (isShownSubfolder(child))
                return true;
        }
    }
    return false;
}

std::shared_ptr<SidebarNode> SidebarNode::makeChild(const FileURL& url)
{
    // An app container's Documents folder is titled by its app, as it is sorted.
    const QString title = ICloudDrive::displayName(url).value_or(url.lastPathComponentDisplay());
    // Listed as a folder: its symbol comes from its name, with no trip to the disk (rows are
    // made on the main thread).
    return std::make_shared<SidebarNode>(
        title, SidebarItem::folderSymbol(url), url, false, SidebarKind::folder(), std::nullopt);
}

void SidebarNode::checkExpandabilityIfNeeded()
{
    if (!kind.isFolder() || isCheckingExpandability)
        return;
    isCheckingExpandability = true;
    const int generation = expandabilityGeneration;
    listingTasks().run(
        this, [url = url](const CancellationToken&) { return containsSubdirectory(url); },
        [this, generation](bool answer) {
            isCheckingExpandability = false;
            if (expandabilityGeneration != generation)
                return;
            const bool old = cachedIsExpandable.value_or(false);
            cachedIsExpandable = answer;
            if (answer != old)
                NotificationCenter::defaultCenter().post(expandabilityDidChange, this);
        });
}

bool SidebarNode::adoptListing(const std::vector<FileURL>& urls)
{
    const bool changed = !cachedChildren
        || !std::equal(cachedChildren->begin(), cachedChildren->end(), urls.begin(), urls.end(),
            [](const auto& child, const FileURL& listed) { return child->url == listed; });
    if (!changed)
        return false;
    std::map<FileURL, std::shared_ptr<SidebarNode>> byURL;
    if (cachedChildren)
        for (const auto& child : *cachedChildren)
            byURL.try_emplace(child->url, child);
    std::vector<std::shared_ptr<SidebarNode>> children;
    children.reserve(urls.size());
    for (const FileURL& childURL : urls) {
        auto found = byURL.find(childURL);
        children.push_back(found != byURL.end() ? found->second : makeChild(childURL));
    }
    cachedChildren = std::move(children);
    return true;
}

void SidebarNode::refreshChildren()
{
    const std::vector<FileURL> urls = subdirectories(url);
    adoptListing(urls);
    cachedIsExpandable = !urls.empty();
    ++expandabilityGeneration;
}

void SidebarNode::listChildrenInBackground(std::function<void(bool)> arrived)
{
    if (!kind.isFolder())
        return;
    listingTasks().run(
        this, [url = url](const CancellationToken&) { return subdirectories(url); },
        [this, arrived = std::move(arrived)](std::vector<FileURL> urls) {
            const bool changed = adoptListing(urls);
            cachedIsExpandable = !urls.empty();
            ++expandabilityGeneration;
            if (arrived)
                arrived(changed);
        });
}

void SidebarNode::rescan(std::function<void(bool)> done)
{
    if (!kind.isFolder()) {
        done(false);
        return;
    }
    listingTasks().run(
        this, [url = url](const CancellationToken&) { return subdirectories(url); },
        [this, done = std::move(done)](std::vector<FileURL> urls) {
            ++expandabilityGeneration;
            const bool changed = !urls.empty() != cachedIsExpandable.value_or(false);
            cachedIsExpandable = !urls.empty();
            if (!cachedChildren) {
                done(changed);
                return;
            }
            done(adoptListing(urls) || changed);
        });
}

QString volumeSymbol(const std::optional<VolumeResourceValues>& values)
{
    if (!values)
        return QStringLiteral("externaldrive");
    if (values->isLocal == false)
        return QStringLiteral("externaldrive.connected.to.line.below");
    return values->isInternal == true ? QStringLiteral("internaldrive") : QStringLiteral("externaldrive");
}

} // namespace qs
