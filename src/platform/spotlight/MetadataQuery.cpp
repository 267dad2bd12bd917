// The walking query engine: a breadth-first crawl of the scopes with the predicate applied
// to each entry.
#include "platform/spotlight/MetadataQuery.h"

#include "platform/files/FileSystem.h"
#include "platform/files/MountTable.h"
#include "platform/spotlight/MetadataFileItem.h"
#include "platform/spotlight/MetadataIndex.h"
#include "platform/spotlight/RecentlyUsed.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_set>

namespace qs {

namespace {

// Runs a metadata query once and collects the matching items. MetadataQuery::run either goes
// through the recently used entries, when the predicate needs a last-use date, or hands the scopes
// to a MetadataWalk. The walk turns each scope into root folders and keeps a queue of folders; for
// each folder it asks the index first and reads the directory only when the index gives no answer.
// Found items, visited folders and the mount lists are shared by the whole walk, so overlapping
// scopes and the limit are handled across roots. WalkingEngine puts run on a background task, and
// MetadataQueryEngine::current picks it unless another engine is installed.
struct WalkMounts {
    // Mount points never entered: kernel and memory file systems, other machines' shares.
    std::set<std::string> excluded;
    // Mount points of the other local file systems (the computer scope walks each as a root).
    std::vector<std::string> local;
};

// Sorts the mount table into the two lists. When the table cannot be read both stay empty, and the
// walk then treats mount points like ordinary folders.
WalkMounts readWalkMounts()
{
    WalkMounts mounts;
    const std::optional<std::string> table = MountTable::read();
    if (!table)
        return mounts;
    for (const MountEntry& entry : MountTable::parse(*table)) {
        // The root mount goes into neither list: roots() puts "/" first itself, and an excluded
        // "/" would be wrong for systems whose root is an overlay.
        if (entry.mountPoint == "/")
            continue;
        // Several mounts can be stacked on one point and the table then names it more than once;
        // the search in the local list keeps each point there once.
        if (MountTable::isPseudoFileSystem(entry.fileSystemType) || MountTable::isNetworkFileSystem(entry.fileSystemType))
            mounts.excluded.insert(entry.mountPoint);
        else if (std::find(mounts.local.begin(), mounts.local.end(), entry.mountPoint) == mounts.local.end())
            mounts.local.push_back(entry.mountPoint);
    }
    // A pseudo file system mounted over a local one hides it.
    std::erase_if(mounts.local, [&](const std::string& point) { return mounts.excluded.count(point) > 0; });
    return mounts;
}

std::string homeFolderPath()
{
    return QDir::homePath().toStdString();
}

// Some file systems leave the entry type unfilled (DT_UNKNOWN). An empty result leaves the type to
// be found by the file item; sockets, pipes and devices all become "other".
std::optional<FileStatus::Type> walkEntryType(unsigned char type)
{
    switch (type) {
    case DT_REG: return FileStatus::Type::regular;
    case DT_DIR: return FileStatus::Type::directory;
    case DT_LNK: return FileStatus::Type::symbolicLink;
    case DT_UNKNOWN: return std::nullopt;
    default: return FileStatus::Type::other;
    }
}

// The root needs its own case, or its children would get paths such as "//usr". Paths are compared
// as plain strings with mount points, visited folders and the last-use dates, so one folder must
// have one spelling.
std::string walkJoinedPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// An entry the index told of: its name is at hand, and so are its size, dates and tags when
// the index vouches for them; everything else is read from the disk (through a file item made
// on first need).
class IndexedEntryItem : public MetadataItem {
public:
    // Keeps references to the folder and the entry and a view of the name, so an item must not
    // outlive what it was made from. The search callback makes one per entry and drops it after
    // evaluating the predicate.
    IndexedEntryItem(const std::string& folder, const MetadataIndex::Entry& entry,
        const std::unordered_map<std::string, double>* dates)
        : folder_(folder), entry_(entry), name_(entry.name), type_(entry.type), dates_(dates)
    {
    }
    std::optional<std::string_view> nameBytes() override { return name_; }
    std::optional<MetadataValues> values(MetadataAttribute attribute) override
    {
        if (attribute == MetadataAttribute::fsName || attribute == MetadataAttribute::displayName)
            return MetadataValues::text(QString::fromUtf8(name_.data(), qsizetype(name_.size())));
        // Only size, the two dates and the tags can be answered here. An unknown creation date or
        // an empty tag list is reported as no value, which makes comparisons on it fail, rather
        // than as a reason to ask the disk.
        if (entry_.attributesKnown) {
            switch (attribute) {
            case MetadataAttribute::size:
                return MetadataValues::of(double(entry_.size));
            case MetadataAttribute::modificationDate:
                return MetadataValues::of(entry_.modificationDate);
            case MetadataAttribute::creationDate:
                if (entry_.creationDate)
                    return MetadataValues::of(*entry_.creationDate);
                return std::nullopt;
            case MetadataAttribute::userTags:
                if (entry_.tags->empty())
                    return std::nullopt;
                return MetadataValues {*entry_.tags, std::nullopt};
            default:
                break;
            }
        }
        return file().values(attribute);
    }
    // Made on the first attribute the index cannot answer and kept for the next ones, so a
    // predicate on names alone builds no path and no file item.
    MetadataFileItem& file()
    {
        if (!file_) {
            std::string path;
            path.reserve(folder_.size() + 1 + name_.size());
            // For the folder "/" nothing is put before the slash, which gives "/name" just as
            // walkJoinedPath does.
            path.append(folder_ == "/" ? std::string_view() : std::string_view(folder_)).append(1, '/').append(name_);
            file_.emplace(AT_FDCWD, path, path, type_, dates_);
        }
        return *file_;
    }

private:
    const std::string& folder_;
    const MetadataIndex::Entry& entry_;
    std::string_view name_;
    FileStatus::Type type_;
    const std::unordered_map<std::string, double>* dates_;
    std::optional<MetadataFileItem> file_;
};

class MetadataWalk {
public:
    // The request, the token and the dates are kept by reference or pointer and must outlive the
    // walk. The mount table is read here once, so mayEnter tests every folder against the same
    // lists.
    MetadataWalk(const MetadataQueryRequest& request, const CancellationToken& cancellation,
        const std::unordered_map<std::string, double>* dates)
        : request_(request), cancellation_(cancellation), dates_(dates), mounts_(readWalkMounts())
    {
    }

    // Moves the results out of the member, so a walk object is good for one run.
    std::vector<MetadataResult> run()
    {
        for (const MetadataScope& scope : request_.scopes) {
            // The computer's own root never enters the other mounts: each is walked as a root.
            const bool stayOnRootFileSystem = scope.kind == MetadataScope::Kind::computer;
            for (const std::string& root : MetadataQuery::roots(scope)) {
                if (full())
                    return std::move(results_);
                // With local mounts "/mnt/a" and "/mnt/a/b", the walk of "/" enters neither. The
                // walk of "/mnt/a" may enter "/mnt/a/b", and the later root of that name is then
                // dropped by the visited set.
                walk(root, stayOnRootFileSystem && root == "/");
            }
        }
        return std::move(results_);
    }

private:
    // With a limit of 0 this holds from the start, so no folder is looked at.
    bool full() const { return request_.limit && results_.size() >= *request_.limit; }

    void walk(const std::string& root, bool skipOtherMounts)
    {
        // Taking folders from the front and adding subfolders at the back is what makes the walk
        // breadth-first.
        std::deque<std::string> folders {root};
        while (!folders.empty() && !full()) {
            cancellation_.checkCancellation();
            const std::string folder = std::move(folders.front());
            folders.pop_front();
            // A folder can be reached twice, through overlapping scopes or as both a subfolder and
            // a root; the second time it is passed over with everything below it.
            if (!visited_.insert(folder).second)
                continue;
            // Below the indexed folder the index knows the names: no folder is read there.
            if (!visitIndexed(folder))
                visit(folder, skipOtherMounts, folders);
        }
    }

    // Returns false when the index gives no answer for the folder, which sends the caller to the
    // disk. An answer without matches still returns true, as the folder has then been searched.
    bool visitIndexed(const std::string& folder)
    {
        const MetadataPredicate& predicate = request_.predicate;
        const std::unordered_map<std::string, double>* dates = dates_;
        // The index is told how many results are still wanted: with a limit of 100 and 40 found,
        // 60. The loop in walk has already ruled out a full list, so the unsigned subtraction
        // cannot wrap.
        std::optional<size_t> room;
        if (request_.limit)
            room = *request_.limit - results_.size();
        const std::optional<std::vector<MetadataIndex::Match>> matches = MetadataIndex::shared().search(folder, cancellation_,
            [&predicate, dates](const std::string& parent, const MetadataIndex::Entry& entry) {
                IndexedEntryItem item(parent, entry, dates);
                return predicate.evaluate(item);
            },
            room, predicate.requiredNameNeedle());
        if (!matches)
            return false;
        for (const MetadataIndex::Match& match : *matches) {
            MetadataResult found {FileURL::fromPath(match.path, match.type == FileStatus::Type::directory), std::nullopt};
            if (dates_)
                if (const auto date = dates_->find(match.path); date != dates_->end())
                    found.lastUsedDate = date->second;
            results_.push_back(std::move(found));
        }
        return true;
    }

    // Reads one folder from the disk, adds its matches to the results and queues the subfolders
    // that may be entered.
    void visit(const std::string& folder, bool skipOtherMounts, std::deque<std::string>& folders)
    {
        // Through the file system's seam, so tests can refuse a folder as a permission would.
        const int descriptor = FileSystem::current().openAt(
            AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0)
            return; // unreadable or gone: passed over
        DIR* listing = ::fdopendir(descriptor);
        // fdopendir takes over the descriptor only when it succeeds. After a failure it must be
        // closed here; otherwise closedir closes it, so it must not be closed a second time.
        if (!listing) {
            ::close(descriptor);
            return;
        }
        std::vector<std::pair<std::string, unsigned char>> entries;
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] == '.')
                continue; // hidden, and the folder's own "." and ".."
            entries.emplace_back(entry->d_name, entry->d_type);
        }
        // readdir promises no order. Sorting by name decides which items a limit keeps and the
        // order in which subfolders are queued.
        std::sort(entries.begin(), entries.end());
        for (const auto& [name, type] : entries) {
            if (full())
                break;
            // Each entry may read a file's text: a stop is heard between entries, also in a
            // folder of many of them.
            if (cancellation_.isCancelled())
                break;
            // The item works with the open descriptor and a name relative to it, so it has to be
            // done with before the listing is closed.
            MetadataFileItem item(descriptor, name, walkJoinedPath(folder, name), walkEntryType(type), dates_);
            const bool isFolder = item.type() == FileStatus::Type::directory;
            if (request_.predicate.evaluate(item))
                results_.push_back(result(item, isFolder));
            // Entering a folder does not depend on whether it matched. A package can be a result
            // itself, but its contents are not searched.
            if (isFolder && !item.isPackage() && mayEnter(item.path(), skipOtherMounts))
                folders.push_back(item.path());
        }
        ::closedir(listing);
    }

    // Asked for subfolders only, not for roots: a scope that names a network mount is therefore
    // still walked.
    bool mayEnter(const std::string& path, bool skipOtherMounts) const
    {
        if (mounts_.excluded.count(path))
            return false;
        return !skipOtherMounts || std::find(mounts_.local.begin(), mounts_.local.end(), path) == mounts_.local.end();
    }

    MetadataResult result(const MetadataFileItem& item, bool isFolder) const
    {
        MetadataResult found {FileURL::fromPath(item.path(), isFolder), std::nullopt};
        if (dates_)
            if (const auto date = dates_->find(item.path()); date != dates_->end())
                found.lastUsedDate = date->second;
        return found;
    }

    const MetadataQueryRequest& request_;
    const CancellationToken& cancellation_;
    const std::unordered_map<std::string, double>* dates_;
    WalkMounts mounts_;
    std::unordered_set<std::string> visited_;
    std::vector<MetadataResult> results_;
};

// Looks only at path parts after the root. With root "/data/.x", the path "/data/.x/a" is not
// hidden, while "/data/.x/.b/a" is. For the root "/" the caller passes an empty string, so the
// first slash is looked at too.
bool isHiddenBelow(const std::string& path, const std::string& root)
{
    for (size_t slash = path.find('/', root.size()); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash + 1 < path.size() && path[slash + 1] == '.')
            return true;
    return false;
}

// Recents and other last-use queries: only the recently used items can match.
std::vector<MetadataResult> runOverRecentlyUsed(const MetadataQueryRequest& request, const CancellationToken& cancellation)
{
    // Results follow the order of this list, so a limit keeps its first matches.
    const auto entries = RecentlyUsed::current();
    const auto dates = RecentlyUsed::currentDates();
    std::vector<std::string> roots;
    for (const MetadataScope& scope : request.scopes)
        for (std::string root : MetadataQuery::roots(scope))
            roots.push_back(std::move(root));
    std::vector<MetadataResult> results;
    std::unordered_set<std::string> seen;
    for (const RecentlyUsedEntry& entry : *entries) {
        if (request.limit && results.size() >= *request.limit)
            break;
        cancellation.checkCancellation();
        // The added slash makes the prefix end at a whole folder name: "/data/ab" does not count
        // as lying under "/data/a".
        const auto under = std::find_if(roots.begin(), roots.end(), [&](const std::string& root) {
            return root == "/" || entry.path.rfind(root + "/", 0) == 0;
        });
        if (under == roots.end() || isHiddenBelow(entry.path, *under == "/" ? std::string() : *under)
            || !seen.insert(entry.path).second)
            continue;
        MetadataFileItem item(AT_FDCWD, entry.path, entry.path, std::nullopt, dates.get());
        // The list can name files that are gone. Existence is asked only for the type "other",
        // which saves a check on regular files, folders and links.
        if (item.type() == FileStatus::Type::other && !itemExists(entry.path))
            continue;
        if (request.predicate.evaluate(item))
            results.push_back({FileURL::fromPath(entry.path, item.type() == FileStatus::Type::directory),
                dates->count(entry.path) ? std::optional<double>(dates->at(entry.path)) : std::nullopt});
    }
    return results;
}

class WalkingEngine : public MetadataQueryEngine {
public:
    TaskHandle start(const MetadataQueryRequest& request, QObject* context, Finished finished) override
    {
        // The request is copied into the task, since the work goes on after start has returned and
        // the caller's request may be gone.
        return Tasks::shared().run(
            context, [request](const CancellationToken& cancellation) { return MetadataQuery::run(request, cancellation); },
            [finished = std::move(finished)](std::vector<MetadataResult> results) { finished(std::move(results)); },
            // A query that cannot run ends with nothing found; searches report no failures.
            [finished](std::exception_ptr) { finished({}); });
    }
};

// Returns a reference to the one stored pointer, so current reads and install writes the same
// place. It has no lock.
MetadataQueryEngine*& installedQueryEngine()
{
    static MetadataQueryEngine* engine = nullptr;
    return engine;
}

} // namespace

namespace MetadataQuery {

std::vector<std::string> roots(const MetadataScope& scope)
{
    switch (scope.kind) {
    case MetadataScope::Kind::home:
        return {homeFolderPath()};
    case MetadataScope::Kind::folder: {
        // Callers add their own slash when joining or comparing paths, so a trailing one is
        // removed here; "/" alone is kept.
        std::string path = scope.folder.path();
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return {path};
    }
    case MetadataScope::Kind::computer: {
        std::vector<std::string> roots {"/"};
        for (const std::string& point : readWalkMounts().local)
            roots.push_back(point);
        return roots;
    }
    }
    return {};
}

std::vector<MetadataResult> run(const MetadataQueryRequest& request, const CancellationToken& cancellation)
{
    // Both cases can find nothing, so they end before the recent items or the mount table are
    // read.
    if (request.predicate.isAlwaysFalse() || request.scopes.empty())
        return {};
    if (request.predicate.requiresAttribute(MetadataAttribute::lastUsedDate))
        return runOverRecentlyUsed(request, cancellation);
    // Held in a local until the walk ends, because the walk is given only the bare pointer.
    const auto dates = RecentlyUsed::currentDates();
    return MetadataWalk(request, cancellation, dates.get()).run();
}

} // namespace MetadataQuery

MetadataQueryEngine& MetadataQueryEngine::current()
{
    static WalkingEngine walking;
    // The installed engine is looked up on each call, so a change by install takes effect with the
    // next query. The engine must stay alive for as long as it is installed.
    return installedQueryEngine() ? *installedQueryEngine() : walking;
}

void MetadataQueryEngine::install(MetadataQueryEngine* engine)
{
    installedQueryEngine() = engine;
}

} // namespace qs
