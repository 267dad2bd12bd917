#include "search/SidebarNode.h"

#include "model/FolderLink.h"
#include "model/ICloudDrive.h"
#include "model/SystemApplications.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/MountedVolumes.h"
#include "platform/files/Packages.h"
#include "platform/files/ResourceValues.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "search/SidebarItem.h"

#include <algorithm>
#include <atomic>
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

// The folders in localized standard order of their sort names.
std::vector<FileURL> sortedByName(std::vector<std::pair<QString, FileURL>> kept)
{
    std::stable_sort(kept.begin(), kept.end(),
        [](const auto& a, const auto& b) { return LocalizedStandardOrder::compare(a.first, b.first) < 0; });
    std::vector<FileURL> result;
    result.reserve(kept.size());
    for (auto& [name, entry] : kept)
        result.push_back(std::move(entry));
    return result;
}

// The sidebar's pool: two threads are plenty for probes that mostly wait on the disk.
constexpr int sidebarListingThreads = 2;

// Listings past their patience lend their places to the rows behind them, up to this many at
// once: a sidebar full of rows on one dead mount must not grow a thread for each.
constexpr int maximumLentPlaces = 16;
std::atomic<int> lentPlaces {0};

MainQueue* patienceQueueInUse = nullptr;

} // namespace

Tasks& SidebarNode::listingTasks()
{
    static Tasks tasks(sidebarListingThreads);
    return tasks;
}

MainQueue& SidebarNode::patienceQueue()
{
    return patienceQueueInUse ? *patienceQueueInUse : MainQueue::main();
}

void SidebarNode::setPatienceQueue(MainQueue* queue)
{
    patienceQueueInUse = queue;
}

void SidebarNode::setOverdueCalls(int count)
{
    const bool was = isWaitingOnDisk();
    m_overdueCalls = count;
    if (was != isWaitingOnDisk())
        NotificationCenter::defaultCenter().post(waitingOnDiskDidChange, this);
}

struct SidebarNode::DiskCallWatch {
    // Where the call stands. A call past its patience either lends its place (lent) or, with
    // every lendable place out, only shows that it waits (overdue). A call still queued behind
    // others has no disk to wait for yet: its patience starts again.
    enum class Stage { queued, running, overdue, lent, done };
    std::atomic<Stage> state {Stage::queued};
    // Main thread only: whether this call counts among the node's overdue ones.
    bool counted = false;
};

template <typename Work, typename Arrived>
void SidebarNode::runOnDisk(Work work, Arrived arrived)
{
    auto watch = std::make_shared<DiskCallWatch>();
    listingTasks().run(
        this,
        [work = std::move(work), watch](const CancellationToken&) {
            watch->state = DiskCallWatch::Stage::running;
            auto answer = work();
            if (watch->state.exchange(DiskCallWatch::Stage::done) == DiskCallWatch::Stage::lent) {
                listingTasks().takeBackPlace();
                --lentPlaces;
            }
            return answer;
        },
        [this, watch, arrived = std::move(arrived)](auto answer) {
            if (watch->counted)
                setOverdueCalls(m_overdueCalls - 1);
            arrived(std::move(answer));
        });
    watchPatience(QPointer<SidebarNode>(this), watch);
}

void SidebarNode::watchPatience(QPointer<SidebarNode> node, std::shared_ptr<DiskCallWatch> watch)
{
    patienceQueue().after(listingPatience, [node, watch] {
        if (!node)
            return;
        if (watch->state == DiskCallWatch::Stage::queued) {
            watchPatience(node, watch);
            return;
        }
        DiskCallWatch::Stage expected = DiskCallWatch::Stage::running;
        const bool lend = lentPlaces < maximumLentPlaces;
        if (!watch->state.compare_exchange_strong(expected, lend ? DiskCallWatch::Stage::lent : DiskCallWatch::Stage::overdue))
            return; // answered in time
        if (lend) {
            ++lentPlaces;
            listingTasks().lendPlace();
        }
        watch->counted = true;
        node->setOverdueCalls(node->m_overdueCalls + 1);
    });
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
        // The listing's own entry types answer for real folders, so a subfolder on a mount
        // that does not answer (its mount point is listed as a folder of this one) holds
        // nothing up; only links and entries of unknown type are looked up.
        const FileURL folder = FolderLink::target(url);
        std::vector<FileURL> listed;
        const int failure = visitDirectoryEntries(folder.path(), HiddenFiles::skip, [&](const DirectoryEntry& entry) {
            const bool isDirectory = entry.type == DirectoryEntry::Type::directory;
            FileURL child = folder.appendingPathComponent(entry.name, isDirectory);
            if (isDirectory ? !isPackageExtension(child.pathExtension())
                            : (entry.type == DirectoryEntry::Type::symbolicLink || entry.type == DirectoryEntry::Type::unknown)
                    && isShownSubfolder(child))
                listed.push_back(std::move(child));
            return true;
        });
        if (failure != 0)
            return {};
        std::vector<std::pair<QString, FileURL>> kept;
        for (FileURL& entry : listed)
            kept.emplace_back(sidebarSortName(entry), std::move(entry));
        return sortedByName(std::move(kept));
    }
    std::vector<std::pair<QString, FileURL>> kept;
    for (FileURL& entry : entries)
        if (isShownSubfolder(entry))
            kept.emplace_back(sidebarSortName(entry), std::move(entry));
    return sortedByName(std::move(kept));
}

bool SidebarNode::containsSubdirectory(const FileURL& url)
{
    if (url.standardized() == ICloudDrive::documentsURL().standardized() || SystemApplications::overlay(url))
        return !subdirectories(url).empty();
    const FileURL folder = FolderLink::target(url);
    bool found = false;
    visitDirectoryEntries(folder.path(), HiddenFiles::skip, [&](const DirectoryEntry& entry) {
        const bool isDirectory = entry.type == DirectoryEntry::Type::directory;
        const FileURL child = folder.appendingPathComponent(entry.name, isDirectory);
        if (isDirectory)
            // A real folder needs no stat: only its name can make it a package.
            found = !isPackageExtension(child.pathExtension());
        else if (entry.type == DirectoryEntry::Type::symbolicLink || entry.type == DirectoryEntry::Type::unknown)
            found = isShownSubfolder(child);
        return !found;
    });
    return found;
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
    runOnDisk([url = url] { return containsSubdirectory(url); },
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
    requestListing({true, std::move(arrived)});
}

void SidebarNode::rescan(std::function<void(bool)> done)
{
    if (!kind.isFolder()) {
        done(false);
        return;
    }
    requestListing({false, std::move(done)});
}

void SidebarNode::requestListing(ListingRequest request)
{
    if (m_listing) {
        m_answeredByNext.push_back(std::move(request));
        return;
    }
    m_answeredByCurrent.push_back(std::move(request));
    startListing();
}

void SidebarNode::startListing()
{
    m_listing = true;
    runOnDisk([url = url] { return subdirectories(url); },
        [this](std::vector<FileURL> urls) { applyListing(urls); });
}

void SidebarNode::applyListing(const std::vector<FileURL>& urls)
{
    std::vector<ListingRequest> answered;
    answered.swap(m_answeredByCurrent);
    m_listing = false;
    // The requests made meanwhile get a listing of their own, started before anyone is told:
    // a callback that asks again joins that one.
    if (!m_answeredByNext.empty()) {
        m_answeredByCurrent.swap(m_answeredByNext);
        startListing();
    }

    ++expandabilityGeneration;
    const bool flipped = !urls.empty() != cachedIsExpandable.value_or(false);
    cachedIsExpandable = !urls.empty();
    const bool wanted = std::any_of(
        answered.begin(), answered.end(), [](const ListingRequest& request) { return request.wantsChildren; });
    const bool adopted = (wanted || cachedChildren) && adoptListing(urls);
    for (ListingRequest& request : answered)
        if (request.done)
            request.done(adopted || flipped);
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
