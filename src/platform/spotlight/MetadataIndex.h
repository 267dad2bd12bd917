#pragma once

#include "platform/files/FileStatus.h"
#include "platform/files/InotifyService.h"
#include "platform/foundation/CancellationToken.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qs {

// The names and types of every visible entry under one folder (the home folder for the
// process), in memory only, so that a search there reads no directories. Queries read every
// other attribute from the disk as the walk does, so an index answer is the walk's answer.
//
// Built once by a crawl on a thread of its own at idle CPU and I/O priority (started by
// start(); queries walk the disk until it has finished). Kept fresh by a watch per folder on
// the process's one InotifyService, heard in the background: a folder whose entries were
// created, deleted or renamed is listed again by the next query that goes through it (new
// subfolders crawled, vanished ones dropped). Watches are few per user, so the index holds at
// most its budget of them (half the user's limit), shallowest folders first. A folder without
// a watch (beyond the budget, refused, or just answered) has its change time (one statx)
// compared with the one seen when it was listed before a query goes through it, and so has
// every folder after the event queue overflowed. So creations, renames and deletions are seen
// by the next query; what a folder's events do not show (a file's own size, dates, tags or
// contents) is never stored, but read when a query asks.
//
// Thread-safe: queries and the crawl take turns on one lock; events only note the folders
// they name, under a lock of their own.
class MetadataIndex {
public:
    // The process's index, over the home folder.
    static MetadataIndex& shared();

    // The budget is the most folders watched at once; by default half the user's limit of
    // inotify watches. Events come from the process's InotifyService unless one is given.
    explicit MetadataIndex(std::string root, std::optional<size_t> watchBudget = std::nullopt, InotifyService* events = nullptr);
    ~MetadataIndex();
    MetadataIndex(const MetadataIndex&) = delete;
    MetadataIndex& operator=(const MetadataIndex&) = delete;

    const std::string& root() const { return root_; }
    // Starts the crawl in the background once; later calls do nothing.
    void start();
    bool isReady() const { return ready_.load(); }
    // Blocks until the crawl has ended (tests, benchmarks).
    void waitUntilReady();
    // Entries held now (folders and files, not the root).
    size_t entryCount() const;
    // The folders watched now, as paths, in walk order (tests).
    std::vector<std::string> watchedFolders() const;

    // What a query is told of each entry, in walk order: its folder's path, its name and type
    // (the path is joined only for what the query keeps).
    using Visitor = std::function<bool(const std::string& folder, std::string_view name, FileStatus::Type type)>;
    // Visits the entries below the folder at path breadth-first, each folder's entries in
    // byte order of their names, as MetadataQuery walks; the visitor returns false to stop.
    // False (nothing visited) when the index cannot answer for that folder: not crawled yet,
    // outside the root, or not a visible folder the index holds. Throws CancellationError.
    bool visit(const std::string& path, const CancellationToken& cancellation, const Visitor& visitor);

    // A search over the entries below the folder at path: `matches` is asked about each entry
    // (on several threads at once, so it must be thread-safe), and the entries it accepts
    // come back in walk order, at most `limit` of them. The folders are taken in rounds, so a
    // search that reaches its limit stops early. Nothing when the index cannot answer for the
    // folder (as visit). Throws CancellationError.
    struct Match {
        std::string path;
        FileStatus::Type type;
    };
    using Test = std::function<bool(const std::string& folder, std::string_view name, FileStatus::Type type)>;
    std::optional<std::vector<Match>> search(const std::string& path, const CancellationToken& cancellation,
        const Test& matches, std::optional<size_t> limit);

private:
    // Twelve bytes, one per entry of the home folder: the type is kept in a byte.
    struct Node {
        uint32_t nameOffset = 0;
        uint16_t nameLength = 0;
        uint8_t typeCode = uint8_t(FileStatus::Type::other);
        int32_t folder = -1; // its record in folders_ when it is a folder the index enters

        FileStatus::Type type() const { return FileStatus::Type(typeCode); }
    };
    // How a folder's entries are known to be current.
    enum class Freshness : uint8_t {
        unwatched, // its change time is compared before each query
        checkOnce, // watched, but changes before the watch was in place may be unheard
        watched, // its events say when it changed
    };
    struct Folder {
        std::vector<uint32_t> children; // nodes, by name
        std::vector<uint32_t> subfolders; // the children the index enters, by name
        int64_t modificationNs = 0;
        int64_t changeNs = 0;
        uint64_t inode = 0;
        bool listed = false;
        bool changed = false; // an event named it since it was listed
        Freshness freshness = Freshness::unwatched;
        InotifyWatch watch;
    };
    // What the watches told since the last query, noted on the service's threads.
    struct WatchNews {
        std::mutex lock;
        std::vector<int32_t> answered;
        std::vector<int32_t> lost;
        std::vector<int32_t> changed;
        bool overflowed = false;
    };
    struct Listed {
        std::string name;
        FileStatus::Type type;
    };

    void crawl();
    // Lists the folder (its record) at path and crawls the new subfolders below it.
    void listTree(int32_t folder, const std::string& path);
    // Reads the folder's entries and stamps; false when it cannot be read.
    bool readFolder(const std::string& path, std::vector<Listed>& entries, Folder& stamps) const;
    void list(int32_t folder, const std::string& path, std::vector<std::pair<int32_t, std::string>>& newFolders);
    bool hasChanged(int32_t folder, const std::string& path) const;
    // Lists again every folder below start whose change time moved.
    // Gives the folders below start (itself first) in walk order, with their paths, as they
    // are after the refresh.
    std::vector<std::pair<int32_t, std::string>> refreshSubtree(int32_t start, const std::string& path);
    // The folders below start (itself first) in walk order, with their paths.
    std::vector<std::pair<int32_t, std::string>> subtreeOf(int32_t start, const std::string& path) const;
    void refreshIfChanged(int32_t folder, const std::string& path, std::vector<std::pair<int32_t, std::string>>& newFolders);
    void drop(uint32_t node);
    uint32_t addNode(const std::string& name, FileStatus::Type type, const std::string& path);
    std::string_view nameOf(const Node& node) const { return {names_.data() + node.nameOffset, node.nameLength}; }
    std::optional<int32_t> folderAt(const std::string& path);
    // Watches the folders (in the order given) while the budget lasts.
    void watchFolders(const std::vector<std::pair<int32_t, std::string>>& folders);
    // Takes in what the watches told: changed folders, answers, losses, an overflow.
    void takeWatchNews();
    void endWatch(Folder& folder);

    std::string root_;
    mutable std::mutex lock_;
    std::vector<Node> nodes_;
    std::vector<Folder> folders_;
    std::string names_;
    size_t liveEntries_ = 0;
    std::vector<std::string> excludedMounts_;
    size_t watchBudget_ = 0;
    size_t watchCount_ = 0;
    InotifyService* events_ = nullptr;
    std::shared_ptr<WatchNews> news_ = std::make_shared<WatchNews>();
    std::atomic<bool> started_ {false};
    std::atomic<bool> ready_ {false};
    std::atomic<bool> stopping_ {false};
    std::condition_variable readyChanged_;
    std::thread crawler_;
};

} // namespace qs
