// The in-memory index of the home folder's entries and their attributes: crawled once,
// re-listed folder by folder when a folder's watch heard a change, or a query finds its change
// time moved.
#include "platform/spotlight/MetadataIndex.h"

#include "platform/files/MountTable.h"
#include "platform/files/Packages.h"
#include "platform/files/TagAttribute.h"
#include "platform/foundation/ParallelChunks.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

namespace qs {

namespace {

// The crawl gives way to everything else for the processor (the lowest priority), but takes
// its share of the disk: in the idle I/O class a busy disk would starve it (its reads wait
// until no one else reads), so it is in the normal class at that class's lowest level.
// Threads started from here inherit both.
void lowerThisThreadsPriority()
{
    const pid_t thread = pid_t(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, id_t(thread), 19);
    constexpr int ioprioWhoProcess = 1;
    constexpr int ioprioClassBestEffort = 2;
    constexpr int ioprioClassShift = 13;
    constexpr int ioprioLowestLevel = 7;
    ::syscall(SYS_ioprio_set, ioprioWhoProcess, thread, (ioprioClassBestEffort << ioprioClassShift) | ioprioLowestLevel);
}

int64_t stampNanoseconds(const struct timespec& stamp)
{
    return int64_t(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
}

int64_t statxNanoseconds(const struct statx_timestamp& stamp)
{
    return int64_t(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
}

// Seconds since 2001 from nanoseconds since 1970, computed as MetadataFileItem computes them
// from statx, so that an answer from the index equals one from the disk.
double indexDate(int64_t nanoseconds)
{
    int64_t seconds = nanoseconds / 1000000000;
    int64_t rest = nanoseconds % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    return double(seconds) + double(rest) / 1e9 - secondsFromUnixEpochTo2001;
}

// The bytes of the entry's tags attribute, without following a link; empty when it has none.
// The path may be relative to the working folder.
std::string indexTagBytes(const char* path)
{
    char buffer[512];
    const ssize_t length = ::lgetxattr(path, TagAttribute::name, buffer, sizeof buffer);
    if (length >= 0)
        return std::string(buffer, size_t(length));
    if (errno != ERANGE)
        return {};
    // Larger than the buffer: asked for its size, which may change again before it is read.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::lgetxattr(path, TagAttribute::name, nullptr, 0);
        if (size <= 0)
            return {};
        std::string value(size_t(size), '\0');
        const ssize_t read = ::lgetxattr(path, TagAttribute::name, value.data(), value.size());
        if (read >= 0) {
            value.resize(size_t(read));
            return value;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

std::string indexJoinedPath(const std::string& folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (folder != "/")
        path.push_back('/');
    path.append(name);
    return path;
}

FileStatus::Type indexModeType(mode_t mode)
{
    if (S_ISREG(mode))
        return FileStatus::Type::regular;
    if (S_ISDIR(mode))
        return FileStatus::Type::directory;
    if (S_ISLNK(mode))
        return FileStatus::Type::symbolicLink;
    return FileStatus::Type::other;
}

std::string indexNameExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return std::string(name.substr(dot + 1));
}

// What makes a folder's listing old: its entries made, removed or renamed, and an entry's
// contents or attributes (size, dates, tags) changed. Links are never followed to a folder
// elsewhere.
constexpr std::uint32_t indexWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE | IN_DONT_FOLLOW | IN_ONLYDIR;

// Half the user's inotify watches: the rest stay for the panes' folders and other programs.
size_t defaultWatchBudget()
{
    constexpr size_t fallbackLimit = 8192; // the kernel's old default
    size_t limit = fallbackLimit;
    if (FILE* file = std::fopen("/proc/sys/fs/inotify/max_user_watches", "re")) {
        unsigned long value = 0;
        if (std::fscanf(file, "%lu", &value) == 1 && value > 0)
            limit = size_t(value);
        std::fclose(file);
    }
    return limit / 2;
}

std::vector<std::string> unenterableMounts()
{
    std::vector<std::string> points;
    if (const std::optional<std::string> table = MountTable::read())
        for (const MountEntry& entry : MountTable::parse(*table))
            if (MountTable::isPseudoFileSystem(entry.fileSystemType) || MountTable::isNetworkFileSystem(entry.fileSystemType))
                points.push_back(entry.mountPoint);
    return points;
}

} // namespace

MetadataIndex& MetadataIndex::shared()
{
    static MetadataIndex index(QDir::homePath().toStdString());
    return index;
}

MetadataIndex::MetadataIndex(std::string root, std::optional<size_t> watchBudget, InotifyService* events)
    : root_(std::move(root)), watchBudget_(watchBudget.value_or(defaultWatchBudget())), events_(events)
{
    if (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

MetadataIndex::~MetadataIndex()
{
    {
        // Under the news's lock, so that a crawl waiting for its watches cannot miss the stop.
        std::lock_guard news(news_->lock);
        stopping_ = true;
    }
    news_->answerGiven.notify_all();
    if (crawler_.joinable())
        crawler_.join();
}

void MetadataIndex::start()
{
    if (started_.exchange(true))
        return;
    // Taken here, on the thread that starts the index (the interface's), where the shared
    // service must be made.
    if (!events_)
        events_ = &InotifyService::shared();
    crawler_ = std::thread([this] {
        lowerThisThreadsPriority();
        crawl();
    });
}

void MetadataIndex::waitUntilReady()
{
    std::unique_lock guard(lock_);
    readyChanged_.wait(guard, [this] { return ready_.load() || !started_.load(); });
}

size_t MetadataIndex::entryCount() const
{
    std::lock_guard guard(lock_);
    return liveEntries_;
}

std::vector<std::string> MetadataIndex::watchedFolders() const
{
    std::lock_guard guard(lock_);
    std::vector<std::string> watched;
    if (folders_.empty())
        return watched;
    for (const auto& [folder, path] : subtreeOf(0, root_))
        if (folders_[size_t(folder)].watch.isActive())
            watched.push_back(path);
    return watched;
}

void MetadataIndex::crawl()
{
    std::lock_guard guard(lock_);
    excludedMounts_ = unenterableMounts();
    nodes_.clear();
    Node root;
    root.bits = uint8_t(FileStatus::Type::directory);
    root.setFolder(0);
    nodes_.push_back(root);
    folders_.clear();
    folders_.emplace_back();
    nameBlocks_.clear();
    nameBlockUsed_ = 0;
    tagSets_.assign(1, {});
    tagSetNumbers_.clear();
    liveEntries_ = 0;
    // Breadth-first, so the shallowest folders are watched first. Each folder's watch is asked
    // for as the folder is found, well before its turn to be read comes: its entries are read
    // once the watch is in place, which from then on hears every change of them.
    listTree(0, root_);
    if (stopping_)
        return;
    // The folders read before their watches came are read again now that they have. A watch
    // slow to come (a folder on a hung mount) is not waited for long; its folder's attributes
    // are read from the disk until it is listed again.
    if (events_) {
        std::unique_lock news(news_->lock);
        news_->answerGiven.wait_for(news, std::chrono::seconds(10), [this] { return news_->answers >= watchesAsked_ || stopping_; });
    }
    takeWatchNews();
    // In walk order; only their own paths are made (the index is at its largest now).
    std::deque<std::pair<int32_t, std::string>> due;
    std::vector<std::pair<int32_t, uint32_t>> walk {{0, 0}}; // a folder, and its parent's place here
    for (size_t i = 0; i < walk.size(); ++i)
        for (uint32_t child : folders_[size_t(walk[i].first)].subfolders)
            walk.emplace_back(nodes_[child].folder(), uint32_t(i));
    for (size_t i = 0; i < walk.size(); ++i) {
        const Folder& record = folders_[size_t(walk[i].first)];
        if (!record.listed || record.attributesCurrent || record.freshness == Freshness::unwatched)
            continue;
        std::vector<std::string_view> names;
        for (size_t at = i; at != 0; at = walk[at].second)
            names.push_back(nameOf(nodes_[folders_[size_t(walk[at].first)].node]));
        std::string path = root_;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            path = indexJoinedPath(path, *name);
        due.emplace_back(walk[i].first, std::move(path));
    }
    walk = {};
    for (auto& [created, createdPath] : listInOrder(std::move(due), true)) {
        if (stopping_)
            return;
        listTree(created, createdPath);
    }
    if (stopping_)
        return;
    ready_ = true;
    readyChanged_.notify_all();
}

void MetadataIndex::listTree(int32_t folder, const std::string& path)
{
    listInOrder({{folder, path}}, false);
}

MetadataIndex::FolderPaths MetadataIndex::listInOrder(std::deque<std::pair<int32_t, std::string>> folders, bool relisting)
{
    // The disk is read side by side on helper threads (which take the priorities of the thread
    // that starts them), and the index is changed on this thread, one folder at a time in the
    // order they were read: a helper held up (its processor busy with other work) holds up no
    // other. The new folders a listing finds are let out in the order of the folders, though,
    // so a crawl goes breadth-first in the walk's order and asks for the watches in that order.
    // What is read and not yet taken in is bounded in folders (each read into a slot, whose
    // buffers serve folder after folder) and in entries (a few large folders are not read
    // ahead all at once).
    constexpr size_t readAheadEntries = 65536;
    constexpr size_t largeListing = 4096;
    struct Due {
        int32_t folder;
        std::string path;
        uint32_t watch = 0; // the number of the watch asked for it here, or 0
        bool taken = false;
        FolderPaths found; // the new folders its listing found, until they are let out
    };
    struct Shared {
        std::mutex lock;
        std::condition_variable workGiven;
        std::condition_variable listingRead;
        // The folders let out and not yet done with, in order, the first being number `first`;
        // only this thread adds or removes any (under the lock), and it alone touches `taken`
        // and `found`.
        std::deque<Due> due;
        size_t first = 0;
        size_t nextRead = 0;
        std::vector<size_t> freeSlots;
        std::vector<std::pair<size_t, size_t>> read; // (number, slot) read, not taken in yet
        size_t reading = 0;
        size_t entriesRead = 0; // held in the slots, not taken in yet
        bool finished = false;
    } shared;
    const unsigned helpers = defaultParallelThreads();
    const size_t window = size_t(helpers) * 4;
    std::vector<Listing> buffers(window);
    for (size_t slot = window; slot-- > 0;)
        shared.freeSlots.push_back(slot);
    for (auto& [folder, path] : folders) {
        const uint32_t watch = relisting ? 0 : watchFolder(folder, path);
        shared.due.push_back({folder, std::move(path), watch, false, {}});
    }
    const auto help = [&] {
        // A working folder of its own, so that the entries' attributes are asked for by their
        // names in the folder being read rather than by their whole paths.
        const bool ownFolder = ::unshare(CLONE_FS) == 0;
        std::unique_lock guard(shared.lock);
        for (;;) {
            shared.workGiven.wait(guard, [&] {
                return shared.finished
                    || (shared.nextRead < shared.first + shared.due.size() && !shared.freeSlots.empty()
                        && shared.entriesRead < readAheadEntries);
            });
            if (shared.finished)
                return;
            const size_t number = shared.nextRead++;
            const size_t slot = shared.freeSlots.back();
            shared.freeSlots.pop_back();
            const Due& due = shared.due[number - shared.first];
            const int32_t folder = due.folder;
            const uint32_t watch = due.watch;
            const std::string path = due.path;
            ++shared.reading;
            guard.unlock();
            const bool watched = watch != 0 && watchIsInPlace(folder, watch);
            readFolder(path, buffers[slot], ownFolder);
            buffers[slot].watchInPlace = watched;
            guard.lock();
            --shared.reading;
            shared.entriesRead += buffers[slot].entries.size();
            shared.read.emplace_back(number, slot);
            shared.listingRead.notify_one();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        threads.emplace_back(help);

    FolderPaths newFolders;
    FolderPaths letOut;
    std::unique_lock guard(shared.lock);
    while (!stopping_) {
        shared.listingRead.wait(guard, [&] {
            return !shared.read.empty() || (shared.reading == 0 && shared.nextRead == shared.first + shared.due.size());
        });
        // Nothing read, being read or left to read: every folder was taken in.
        if (shared.read.empty())
            break;
        // The one nearest the front first: its new folders are let out the sooner.
        const auto next = std::min_element(shared.read.begin(), shared.read.end());
        const auto [number, slot] = *next;
        shared.read.erase(next);
        Due& due = shared.due[number - shared.first];
        guard.unlock();
        Listing& listing = buffers[slot];
        // A folder listed before and dropped meanwhile, with its parent listed again.
        if (!relisting || folders_[size_t(due.folder)].listed)
            takeIn(due.folder, due.path, listing, due.found);
        due.taken = true;
        const size_t entries = listing.entries.size();
        // A large folder's buffers are not kept for the folders after it.
        if (listing.entries.capacity() > largeListing)
            listing = Listing {};
        size_t done = 0;
        for (; done < shared.due.size() && shared.due[done].taken; ++done)
            for (auto& [found, foundPath] : shared.due[done].found)
                letOut.emplace_back(found, std::move(foundPath));
        std::vector<uint32_t> watches(letOut.size(), 0);
        if (!relisting)
            for (size_t i = 0; i < letOut.size(); ++i)
                watches[i] = watchFolder(letOut[i].first, letOut[i].second);
        guard.lock();
        shared.freeSlots.push_back(slot);
        shared.entriesRead -= entries;
        shared.due.erase(shared.due.begin(), shared.due.begin() + ptrdiff_t(done));
        shared.first += done;
        for (size_t i = 0; i < letOut.size(); ++i) {
            if (relisting)
                newFolders.push_back(std::move(letOut[i]));
            else
                shared.due.push_back({letOut[i].first, std::move(letOut[i].second), watches[i], false, {}});
        }
        // A slot was given back; new folders or many entries taken in may give work to every
        // helper.
        if (!letOut.empty() || entries > largeListing)
            shared.workGiven.notify_all();
        else
            shared.workGiven.notify_one();
        letOut.clear();
    }
    shared.finished = true;
    shared.workGiven.notify_all();
    guard.unlock();
    for (std::thread& thread : threads)
        thread.join();
    return newFolders;
}

void MetadataIndex::readFolder(const std::string& path, Listing& listing, bool mayEnter)
{
    listing.readable = false;
    listing.entries.clear();
    listing.text.clear();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return;
    // The stamps first: a change while the names are read shows as a newer time next time.
    struct statx status {};
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        ::close(descriptor);
        return;
    }
    listing.stamps.modificationNs = statxNanoseconds(status.stx_mtime);
    listing.stamps.changeNs = statxNanoseconds(status.stx_ctime);
    listing.stamps.inode = status.stx_ino;
    listing.itself.type = FileStatus::Type::directory;
    listing.itself.size = int64_t(status.stx_size);
    listing.itself.modificationNs = listing.stamps.modificationNs;
    listing.itself.hasCreation = status.stx_mask & STATX_BTIME;
    listing.itself.creationNs = listing.itself.hasCreation ? statxNanoseconds(status.stx_btime) : 0;
    DIR* folder = ::fdopendir(descriptor);
    if (!folder) {
        ::close(descriptor);
        return;
    }
    // Inside the folder, an entry's name is its path.
    const bool entered = mayEnter && ::fchdir(descriptor) == 0;
    std::string tagPath = path;
    if (tagPath != "/")
        tagPath.push_back('/');
    const size_t tagPathFolder = tagPath.size();
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        // The attributes as MetadataFileItem reads them; an entry gone meanwhile is passed over.
        struct statx child {};
        if (::statx(descriptor, entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &child) != 0)
            continue;
        Listed listed;
        listed.type = indexModeType(child.stx_mode);
        listed.size = int64_t(child.stx_size);
        listed.modificationNs = statxNanoseconds(child.stx_mtime);
        listed.hasCreation = child.stx_mask & STATX_BTIME;
        listed.creationNs = listed.hasCreation ? statxNanoseconds(child.stx_btime) : 0;
        if (!entered) {
            tagPath.resize(tagPathFolder);
            tagPath.append(entry->d_name);
        }
        const std::string tags = indexTagBytes(entered ? entry->d_name : tagPath.c_str());
        listed.tagsOffset = uint32_t(listing.text.size());
        listed.tagsLength = uint32_t(tags.size());
        listing.text.append(tags);
        const size_t length = std::strlen(entry->d_name);
        listed.nameOffset = uint32_t(listing.text.size());
        listed.nameLength = uint16_t(length);
        listing.text.append(entry->d_name, length);
        listing.entries.push_back(std::move(listed));
    }
    ::closedir(folder);
    std::sort(listing.entries.begin(), listing.entries.end(),
        [&listing](const Listed& a, const Listed& b) { return listing.nameOf(a) < listing.nameOf(b); });
    listing.readable = true;
}

uint32_t MetadataIndex::storeName(std::string_view name)
{
    // A name never spans two blocks (names are at most 255 bytes, far less than a block).
    if (nameBlocks_.empty() || nameBlockUsed_ + name.size() > nameBlockSize) {
        nameBlocks_.push_back(std::unique_ptr<char[]>(new char[nameBlockSize]));
        nameBlockUsed_ = 0;
    }
    std::memcpy(nameBlocks_.back().get() + nameBlockUsed_, name.data(), name.size());
    const size_t offset = (nameBlocks_.size() - 1) * nameBlockSize + nameBlockUsed_;
    nameBlockUsed_ += name.size();
    return uint32_t(offset);
}

uint16_t MetadataIndex::tagSetOf(std::string_view stored)
{
    if (stored.empty())
        return 0;
    if (const auto found = tagSetNumbers_.find(std::string(stored)); found != tagSetNumbers_.end())
        return uint16_t(found->second);
    // Beyond the table's numbers (tens of thousands of distinct sets), tags are read when asked.
    if (tagSets_.size() >= Node::unknownTags)
        return Node::unknownTags;
    const QStringList names = TagAttribute::parse(QByteArray(stored.data(), qsizetype(stored.size())));
    const uint32_t number = names.isEmpty() ? 0 : uint32_t(tagSets_.size());
    if (number != 0)
        tagSets_.emplace_back(names.begin(), names.end());
    tagSetNumbers_.emplace(stored, number);
    return uint16_t(number);
}

void MetadataIndex::storeAttributes(Node& node, const Listed& entry, std::string_view tags)
{
    if (node.folder() >= 0)
        folders_[size_t(node.folder())].size = entry.size;
    else
        node.sizeOrFolder = entry.size;
    node.modificationNs = entry.modificationNs;
    node.bits = uint8_t(entry.hasCreation ? node.bits | Node::hasCreationBit : node.bits & ~Node::hasCreationBit);
    node.creationNs = entry.creationNs;
    node.tagSet = tagSetOf(tags);
}

uint32_t MetadataIndex::addNode(const Listing& listing, const Listed& entry, const std::string& path)
{
    const std::string_view fullName = listing.nameOf(entry);
    Node node;
    const std::string_view name = fullName.substr(0, UINT8_MAX);
    node.nameOffset = storeName(name);
    node.nameLength = uint8_t(name.size());
    node.bits = uint8_t(entry.type);
    const bool entered = entry.type == FileStatus::Type::directory && !isPackageExtension(indexNameExtension(fullName))
        && std::find(excludedMounts_.begin(), excludedMounts_.end(), path) == excludedMounts_.end();
    const uint32_t number = uint32_t(nodes_.size());
    if (entered) {
        node.setFolder(int32_t(folders_.size()));
        folders_.emplace_back();
        folders_.back().node = number;
    }
    storeAttributes(node, entry, listing.tagsOf(entry));
    nodes_.push_back(node);
    ++liveEntries_;
    return number;
}

void MetadataIndex::drop(uint32_t node)
{
    std::vector<uint32_t> stack {node};
    while (!stack.empty()) {
        const uint32_t next = stack.back();
        stack.pop_back();
        --liveEntries_;
        const int32_t folder = nodes_[next].folder();
        if (folder >= 0) {
            for (uint32_t child : folders_[size_t(folder)].children)
                stack.push_back(child);
            endWatch(folders_[size_t(folder)]);
            folders_[size_t(folder)] = Folder {};
            nodes_[next].setFolder(-1);
        }
    }
}

void MetadataIndex::list(int32_t folder, const std::string& path, FolderPaths& newFolders)
{
    Listing listing;
    readFolder(path, listing);
    takeIn(folder, path, listing, newFolders);
}

void MetadataIndex::takeIn(int32_t folder, const std::string& path, const Listing& listing, FolderPaths& newFolders)
{
    const bool readable = listing.readable;
    const std::vector<Listed>& entries = listing.entries;
    // An unchanged entry keeps its node and its subtree. The folder's entries as held and as
    // read are both in name order, so they are walked side by side.
    const std::vector<uint32_t> before = folders_[size_t(folder)].children.toVector();
    auto held = before.begin();
    std::vector<uint32_t> children;
    children.reserve(entries.size());
    std::vector<uint32_t> gone;
    for (const Listed& entry : entries) {
        const std::string_view name = listing.nameOf(entry);
        while (held != before.end() && nameOf(nodes_[*held]) < name)
            gone.push_back(*held++);
        if (held != before.end() && nameOf(nodes_[*held]) == name) {
            const uint32_t same = *held++;
            if (nodes_[same].type() == entry.type) {
                storeAttributes(nodes_[same], entry, listing.tagsOf(entry));
                children.push_back(same);
                continue;
            }
            gone.push_back(same);
        }
        // Only a folder's path is needed: whether it is entered, and to list it.
        const std::string childPath = entry.type == FileStatus::Type::directory ? indexJoinedPath(path, name) : std::string();
        const uint32_t node = addNode(listing, entry, childPath);
        children.push_back(node);
        if (nodes_[node].folder() >= 0)
            newFolders.emplace_back(nodes_[node].folder(), childPath);
    }
    gone.insert(gone.end(), held, before.end());
    for (uint32_t old : gone)
        drop(old);
    Folder& record = folders_[size_t(folder)];
    record.subfolders.clear();
    for (uint32_t child : children)
        if (nodes_[child].folder() >= 0)
            record.subfolders.push_back(child);
    record.children = NodeRuns(children);
    record.modificationNs = listing.stamps.modificationNs;
    record.changeNs = listing.stamps.changeNs;
    record.inode = listing.stamps.inode;
    record.listed = readable;
    record.attributesCurrent = readable;
    record.changed = false;
    // Its watch was in place before this listing: whatever changes from here on is heard.
    if (readable && (record.freshness == Freshness::checkOnce || (listing.watchInPlace && record.watch.isActive())))
        record.freshness = Freshness::watched;
    // The folder's own size and dates move with its entries, which its parent's watch does
    // not hear: they are taken from this listing (its tags stay as the parent's listing read).
    if (readable && folder != 0) {
        Node& own = nodes_[record.node];
        const uint16_t tags = own.tagSet;
        storeAttributes(own, listing.itself, {});
        own.tagSet = tags;
    }
}

bool MetadataIndex::hasChanged(int32_t folder, const std::string& path) const
{
    struct stat status {};
    const Folder& record = folders_[size_t(folder)];
    return !(::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && record.listed
        && stampNanoseconds(status.st_mtim) == record.modificationNs && stampNanoseconds(status.st_ctim) == record.changeNs
        && status.st_ino == record.inode);
}

void MetadataIndex::refreshIfChanged(int32_t folder, const std::string& path, FolderPaths& newFolders)
{
    if (hasChanged(folder, path))
        list(folder, path, newFolders);
}

std::vector<MetadataIndex::WalkStep> MetadataIndex::refreshSubtree(int32_t start, const std::string& path)
{
    takeWatchNews();
    // Folders an event named are listed again; those whose watch cannot vouch for them are
    // checked at once, spread over threads (one statx each), and listed again when changed.
    // Then everything is done shallowest first.
    std::vector<WalkStep> walk = walkOf(start);
    std::vector<char> changed(walk.size(), 0);
    std::vector<std::pair<size_t, std::string>> unvouched; // steps, with their paths
    for (size_t i = 0; i < walk.size(); ++i) {
        const Folder& record = folders_[size_t(walk[i].folder)];
        changed[i] = record.changed ? 1 : 0;
        if (!record.changed && record.freshness != Freshness::watched)
            unvouched.emplace_back(i, walkPath(walk, i, path));
    }
    constexpr size_t foldersPerChunk = 256;
    runInParallelChunks((unvouched.size() + foldersPerChunk - 1) / foldersPerChunk, 1, [&](size_t chunk) {
        const size_t end = std::min(unvouched.size(), (chunk + 1) * foldersPerChunk);
        for (size_t k = chunk * foldersPerChunk; k < end; ++k) {
            const auto& [i, folderPath] = unvouched[k];
            changed[i] = hasChanged(walk[i].folder, folderPath) ? 1 : 0;
        }
    });
    for (const auto& [i, folderPath] : unvouched) {
        // Checked now: from here on its events say when it changes.
        Folder& record = folders_[size_t(walk[i].folder)];
        if (record.freshness == Freshness::checkOnce)
            record.freshness = Freshness::watched;
    }
    // Their paths are joined before a listing drops any of the records they are joined from.
    std::vector<std::pair<int32_t, std::string>> due;
    for (size_t i = 0; i < walk.size(); ++i)
        if (changed[i])
            due.emplace_back(walk[i].folder, walkPath(walk, i, path));
    if (due.empty())
        return walk;
    std::vector<std::pair<int32_t, std::string>> newFolders;
    for (const auto& [folder, folderPath] : due) {
        list(folder, folderPath, newFolders);
        for (auto& [created, createdPath] : newFolders) {
            listTree(created, createdPath);
            watchFolders(subtreeOf(created, createdPath));
        }
        newFolders.clear();
    }
    return walkOf(start);
}

void MetadataIndex::watchFolders(const std::vector<std::pair<int32_t, std::string>>& folders)
{
    for (const auto& [folder, path] : folders) {
        if (watchCount_ >= watchBudget_)
            return;
        if (folders_[size_t(folder)].listed)
            watchFolder(folder, path);
    }
}

uint32_t MetadataIndex::watchFolder(int32_t folder, const std::string& path)
{
    Folder& record = folders_[size_t(folder)];
    if (!events_ || watchCount_ >= watchBudget_ || record.watch.isActive())
        return 0;
    const uint32_t ask = uint32_t(++watchesAsked_);
    // The callbacks run on the service's threads and may outlive this index: they hold the
    // news they write to, and only note the folder.
    const std::shared_ptr<WatchNews> news = news_;
    record.watch = events_->watchInBackground(path, indexWatchMask,
        [news, folder, ask](std::uint32_t mask) {
            std::lock_guard lock(news->lock);
            if (mask & IN_Q_OVERFLOW)
                news->overflowed = true;
            if (mask & IN_IGNORED) {
                news->lost.push_back(folder);
                if (size_t(folder) < news->inPlace.size() && news->inPlace[size_t(folder)] == ask)
                    news->inPlace[size_t(folder)] = 0;
            }
            // A file being written sends event after event: each folder is noted once in a row.
            if ((mask & ~(IN_Q_OVERFLOW | IN_IGNORED)) && (news->changed.empty() || news->changed.back() != folder))
                news->changed.push_back(folder);
        },
        [news, folder, ask](int watchDescriptor, int) {
            std::lock_guard lock(news->lock);
            if (watchDescriptor >= 0) {
                if (news->inPlace.size() <= size_t(folder))
                    news->inPlace.resize(size_t(folder) + 1, 0);
                news->inPlace[size_t(folder)] = ask;
                news->answered.push_back(folder);
            } else {
                news->lost.push_back(folder);
            }
            ++news->answers;
            news->answerGiven.notify_all();
        });
    ++watchCount_;
    return ask;
}

bool MetadataIndex::watchIsInPlace(int32_t folder, uint32_t watch) const
{
    std::lock_guard lock(news_->lock);
    return size_t(folder) < news_->inPlace.size() && news_->inPlace[size_t(folder)] == watch;
}

void MetadataIndex::takeWatchNews()
{
    if (!events_)
        return;
    // Every change made before this point has been heard once the service has read what the
    // kernel holds.
    events_->flush();
    WatchNews taken;
    {
        std::lock_guard lock(news_->lock);
        taken.answered.swap(news_->answered);
        taken.lost.swap(news_->lost);
        taken.changed.swap(news_->changed);
        taken.overflowed = std::exchange(news_->overflowed, false);
    }
    for (int32_t folder : taken.answered) {
        Folder& record = folders_[size_t(folder)];
        // Listed once it was in place: that listing missed nothing.
        if (record.freshness == Freshness::watched)
            continue;
        if (record.watch.isActive() && record.freshness == Freshness::unwatched)
            record.freshness = Freshness::checkOnce;
        // What its listing read before the watch was in place may have changed unheard.
        record.attributesCurrent = false;
    }
    for (int32_t folder : taken.lost)
        endWatch(folders_[size_t(folder)]);
    for (int32_t folder : taken.changed)
        folders_[size_t(folder)].changed = true;
    // Events were lost: no watch can vouch for its folder until its time was compared, nor for
    // its entries' attributes until it is listed again.
    if (taken.overflowed)
        for (Folder& record : folders_) {
            if (record.freshness == Freshness::watched)
                record.freshness = Freshness::checkOnce;
            record.attributesCurrent = false;
        }
}

void MetadataIndex::endWatch(Folder& folder)
{
    if (folder.watch.isActive()) {
        folder.watch.reset();
        --watchCount_;
    }
    folder.freshness = Freshness::unwatched;
}

std::vector<MetadataIndex::WalkStep> MetadataIndex::walkOf(int32_t start) const
{
    std::vector<WalkStep> walk {{start, 0, folders_[size_t(start)].node}};
    for (size_t i = 0; i < walk.size(); ++i)
        for (uint32_t child : folders_[size_t(walk[i].folder)].subfolders)
            walk.push_back({nodes_[child].folder(), uint32_t(i), child});
    return walk;
}

std::string MetadataIndex::walkPath(const std::vector<WalkStep>& walk, size_t step, const std::string& startPath) const
{
    std::vector<std::string_view> names;
    for (; step != 0; step = walk[step].parent)
        names.push_back(nameOf(nodes_[walk[step].node]));
    std::string path = startPath;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (path != "/")
            path.push_back('/');
        path.append(*name);
    }
    return path;
}

std::vector<std::pair<int32_t, std::string>> MetadataIndex::subtreeOf(int32_t start, const std::string& path) const
{
    std::vector<std::pair<int32_t, std::string>> subtree {{start, path}};
    for (size_t i = 0; i < subtree.size(); ++i)
        for (uint32_t child : folders_[size_t(subtree[i].first)].subfolders)
            subtree.emplace_back(nodes_[child].folder(), indexJoinedPath(subtree[i].second, nameOf(nodes_[child])));
    return subtree;
}

template <typename Offer>
void MetadataIndex::offerNameCandidates(const NodeRuns& children, const MetadataNameNeedle& needle, const Offer& offer) const
{
    // A node's name is stored as the node is added, so the names of consecutive nodes lie one
    // after the other, but for the gap where a name block ends. A run of a folder's children
    // is therefore one stretch of text in each block it reaches: the stretch is scanned for the
    // needle whole, and only a name where a candidate shows is looked at (found by its offset;
    // a candidate may straddle two names, so the name is checked alone).
    const auto blockOf = [this](uint32_t node) { return nodes_[node].nameOffset / nameBlockSize; };
    for (const NodeRuns::Run& run : children.runs()) {
        const uint32_t runEnd = run.first + run.count;
        uint32_t node = run.first;
        while (node < runEnd) {
            // The run's nodes from here whose names are in this block: [node, stretchEnd).
            const size_t block = blockOf(node);
            uint32_t stretchEnd = blockOf(runEnd - 1) == block ? runEnd : node + 1;
            for (uint32_t high = runEnd; stretchEnd < high;) {
                const uint32_t middle = stretchEnd + (high - stretchEnd) / 2;
                if (blockOf(middle) == block)
                    stretchEnd = middle + 1;
                else
                    high = middle;
            }
            const char* base = nameBlocks_[block].get();
            const Node& last = nodes_[stretchEnd - 1];
            const char* end = base + last.nameOffset % nameBlockSize + last.nameLength;
            const char* at = base + nodes_[node].nameOffset % nameBlockSize;
            while ((at = needle.nextCandidate(at, end)) != end) {
                // The name holding that byte: the last from here that starts at or before it.
                // It is mostly a few names on, so it is sought in steps that double from here
                // (the nodes read lie close together), then by halving within the last step.
                const auto offset = uint32_t(block * nameBlockSize + size_t(at - base));
                uint32_t after = node + 1;
                uint32_t high = stretchEnd;
                for (uint32_t step = 1; after < high; step *= 2) {
                    const uint32_t probe = std::min(high, after + step) - 1;
                    if (nodes_[probe].nameOffset > offset) {
                        high = probe;
                        break;
                    }
                    after = probe + 1;
                }
                while (after < high) {
                    const uint32_t middle = after + (high - after) / 2;
                    if (nodes_[middle].nameOffset <= offset)
                        after = middle + 1;
                    else
                        high = middle;
                }
                node = after - 1;
                const Node& holder = nodes_[node];
                if (needle.mayMatch(nameOf(holder)))
                    offer(node);
                at = base + holder.nameOffset % nameBlockSize + holder.nameLength;
                ++node;
            }
            node = stretchEnd;
        }
    }
}

std::optional<std::vector<MetadataIndex::Match>> MetadataIndex::search(const std::string& path,
    const CancellationToken& cancellation, const Test& matches, std::optional<size_t> limit,
    const std::optional<MetadataNameNeedle>& nameNeedle)
{
    if (!ready_)
        return std::nullopt;
    std::lock_guard guard(lock_);
    const std::optional<int32_t> start = folderAt(path);
    if (!start)
        return std::nullopt;
    const std::string startPath = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    // The folders in walk order: each folder's entries come after those of the folders before
    // it, so evaluating folders side by side and joining their answers in this order gives
    // exactly the walk's order.
    const std::vector<WalkStep> walk = refreshSubtree(*start, startPath);
    // Enough folders per round to keep the threads busy, few enough that a capped search ends
    // soon; a search without a cap takes every folder in one round, as each round starts its
    // threads anew.
    constexpr size_t foldersPerCappedRound = 1024;
    const size_t foldersPerRound = limit ? foldersPerCappedRound : std::max<size_t>(walk.size(), 1);
    constexpr size_t foldersPerChunk = 16;
    // A thread pays only for work longer than starting it and, on a busy machine, than waiting
    // until it has a processor. A scan of a million names takes one core one to two
    // milliseconds, bound by how fast one core reads memory, and testing a few thousand
    // entries about a millisecond: a tree of a few ten thousand entries, however many of them
    // match, is worth a second thread.
    constexpr size_t entriesPerThread = size_t(1) << 14;
    const auto stopping = [&] { return cancellation.isCancelled(); };
    const auto threadsFor = [](size_t work, size_t workPerThread) {
        return unsigned(std::clamp<size_t>(work / workPerThread, 1, defaultParallelThreads()));
    };
    std::vector<Match> found;
    for (size_t first = 0; first < walk.size(); first += foldersPerRound) {
        cancellation.checkCancellation();
        const size_t end = std::min(walk.size(), first + foldersPerRound);
        const size_t chunkCount = (end - first + foldersPerChunk - 1) / foldersPerChunk;
        const auto stepsOf = [&](size_t chunk) {
            return std::pair(first + chunk * foldersPerChunk, std::min(end, first + (chunk + 1) * foldersPerChunk));
        };
        // With a needle, the threads are as many as the names to scan pay for.
        unsigned threads = defaultParallelThreads();
        if (nameNeedle) {
            size_t entries = 0;
            for (size_t i = first; i < end; ++i)
                entries += folders_[size_t(walk[i].folder)].children.size();
            threads = threadsFor(entries, entriesPerThread);
        }
        // Each chunk's folders are consecutive in walk order, so are its matches. With a needle,
        // a folder's names are scanned as runs of text and each entry whose name may hold it is
        // tested at once, while its node is still in the cache.
        std::vector<std::vector<Match>> perChunk(chunkCount);
        runInParallelChunks(chunkCount, 1,
            [&](size_t chunk) {
                size_t stepOfPath = SIZE_MAX;
                std::string folderPath; // joined for the folder's first entry tested
                bool vouched = false;
                // Gathered apart and handed over at the end: the lists of neighbouring chunks
                // share cache lines, which threads writing to them at once would pass back
                // and forth.
                std::vector<Match> kept;
                const auto test = [&](size_t step, uint32_t child) {
                    if (step != stepOfPath) {
                        stepOfPath = step;
                        folderPath = walkPath(walk, step, startPath);
                        const Folder& record = folders_[size_t(walk[step].folder)];
                        vouched = record.freshness == Freshness::watched && record.attributesCurrent;
                    }
                    const Node& node = nodes_[child];
                    Entry entry;
                    entry.name = nameOf(node);
                    entry.type = node.type();
                    entry.tags = &tagSets_[node.tagSet == Node::unknownTags ? 0 : node.tagSet];
                    if (vouched && node.tagSet != Node::unknownTags) {
                        entry.attributesKnown = true;
                        entry.size = node.folder() >= 0 ? folders_[size_t(node.folder())].size : node.sizeOrFolder;
                        entry.modificationDate = indexDate(node.modificationNs);
                        if (node.hasCreation())
                            entry.creationDate = indexDate(node.creationNs);
                    }
                    if (matches(folderPath, entry))
                        kept.push_back({indexJoinedPath(folderPath, nameOf(node)), node.type()});
                };
                const auto [from, to] = stepsOf(chunk);
                for (size_t i = from; i < to; ++i) {
                    const NodeRuns& children = folders_[size_t(walk[i].folder)].children;
                    if (nameNeedle)
                        offerNameCandidates(children, *nameNeedle, [&](uint32_t child) { test(i, child); });
                    else
                        for (uint32_t child : children)
                            test(i, child);
                }
                perChunk[chunk] = std::move(kept);
            },
            stopping, threads);
        cancellation.checkCancellation();
        size_t total = found.size();
        for (const std::vector<Match>& matchesOfChunk : perChunk)
            total += matchesOfChunk.size();
        found.reserve(limit ? std::min(total, *limit) : total);
        for (std::vector<Match>& matchesOfChunk : perChunk)
            for (Match& match : matchesOfChunk) {
                if (limit && found.size() >= *limit)
                    return found;
                found.push_back(std::move(match));
            }
    }
    return found;
}

std::optional<int32_t> MetadataIndex::folderAt(const std::string& path)
{
    std::string wanted = path;
    if (wanted.size() > 1 && wanted.back() == '/')
        wanted.pop_back();
    if (wanted != root_ && wanted.rfind(root_ == "/" ? "/" : root_ + "/", 0) != 0)
        return std::nullopt;
    int32_t folder = 0;
    std::string at = root_;
    size_t position = root_ == "/" ? 1 : root_.size() + 1;
    std::vector<std::pair<int32_t, std::string>> newFolders;
    while (position <= wanted.size() && wanted != at) {
        const size_t slash = std::min(wanted.find('/', position), wanted.size());
        const std::string_view component(wanted.data() + position, slash - position);
        refreshIfChanged(folder, at, newFolders);
        for (auto& [created, createdPath] : newFolders) {
            listTree(created, createdPath);
            watchFolders(subtreeOf(created, createdPath));
        }
        newFolders.clear();
        const std::vector<uint32_t> children = folders_[size_t(folder)].children.toVector();
        const auto found = std::lower_bound(children.begin(), children.end(), component,
            [this](uint32_t node, std::string_view name) { return nameOf(nodes_[node]) < name; });
        if (found == children.end() || nameOf(nodes_[*found]) != component || nodes_[*found].folder() < 0)
            return std::nullopt;
        folder = nodes_[*found].folder();
        at = indexJoinedPath(at, component);
        position = slash + 1;
    }
    return folder;
}

bool MetadataIndex::visit(const std::string& path, const CancellationToken& cancellation, const Visitor& visitor)
{
    if (!ready_)
        return false;
    std::lock_guard guard(lock_);
    const std::optional<int32_t> start = folderAt(path);
    if (!start)
        return false;
    const std::string startPath = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    refreshSubtree(*start, startPath);
    std::deque<std::pair<int32_t, std::string>> queue {{*start, startPath}};
    while (!queue.empty()) {
        cancellation.checkCancellation();
        auto [folder, folderPath] = std::move(queue.front());
        queue.pop_front();
        for (uint32_t child : folders_[size_t(folder)].children) {
            const Node& node = nodes_[child];
            if (!visitor(folderPath, nameOf(node), node.type()))
                return true;
            if (node.folder() >= 0)
                queue.emplace_back(node.folder(), indexJoinedPath(folderPath, nameOf(node)));
        }
    }
    return true;
}

} // namespace qs
