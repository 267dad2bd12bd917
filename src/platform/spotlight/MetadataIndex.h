#pragma once

#include "platform/files/FileStatus.h"
#include "platform/files/InotifyService.h"
#include "platform/foundation/CancellationToken.h"
#include "platform/spotlight/MetadataNameNeedle.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qs {

// The name, type, size, dates and tags of every visible entry under one folder (the home
// folder for the process), in memory only, so that a search there reads no directories and,
// for these attributes, no files.
//
// Built once by a crawl on a thread of its own at idle CPU priority and the lowest level of the
// normal I/O class (started by start(); queries walk the disk until it has finished): one
// statx and one read of the tags attribute per entry, folders read side by side on several
// threads. Kept fresh by a watch per folder on the process's one InotifyService,
// heard in the background: a folder whose entries were created, deleted, renamed, written or
// had their attributes changed is listed again (its entries' attributes read again) by the
// next query that goes through it (new subfolders crawled, vanished ones dropped). Watches are
// few per user, so the index holds at most its budget of them (half the user's limit),
// shallowest folders first. A folder without a watch (beyond the budget, refused, or just
// answered) has its change time (one statx) compared with the one seen when it was listed
// before a query goes through it, and so has every folder after the event queue overflowed.
// So creations, renames and deletions are seen by the next query. A file's own changes move no
// folder's change time: the stored attributes of a folder's entries are told to a query only
// while the folder's watch vouches for them (it is in place and no event was lost since the
// folder was listed); otherwise the query reads them from the disk. (A watch put in place
// after its folder was listed cannot vouch for what that listing read, until the next one.
// The crawl therefore asks for a folder's watch as soon as it finds the folder, and reads its
// entries once the watch is in place; a folder read before its watch came is read again at
// the end.) Contents are never stored.
//
// The entries live in fixed-size blocks (never copied as the index grows), names in blocks
// of their own, and each entry's tags as a number in a table of the distinct tag sets seen.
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
    // An entry as a search is told of it. When attributesKnown, the size, dates (seconds since
    // 2001, as MetadataFileItem gives them) and tags are the entry's current ones and need no
    // reading; otherwise the index cannot vouch for them and they are to be read from the disk.
    struct Entry {
        std::string_view name;
        FileStatus::Type type = FileStatus::Type::other;
        bool attributesKnown = false;
        int64_t size = 0;
        double modificationDate = 0;
        std::optional<double> creationDate;
        const std::vector<QString>* tags = nullptr; // never null; empty when it has none
    };
    using Test = std::function<bool(const std::string& folder, const Entry& entry)>;
    // With a name needle, `matches` is asked only about the entries whose names may hold it
    // (MetadataNameNeedle::mayMatch): it must reject every other entry.
    std::optional<std::vector<Match>> search(const std::string& path, const CancellationToken& cancellation,
        const Test& matches, std::optional<size_t> limit, const std::optional<MetadataNameNeedle>& nameNeedle = std::nullopt);

private:
    // Thirty-two bytes, one per entry of the home folder. A folder the index enters keeps its
    // record's number where a file keeps its size (its size is in the record).
    struct Node {
        uint32_t nameOffset = 0;
        uint8_t nameLength = 0; // names are at most 255 bytes
        uint8_t bits = uint8_t(FileStatus::Type::other); // the type, then the flags below
        uint16_t tagSet = 0; // in tagSets_; 0 is no tags, unknownTags beyond the table
        int64_t sizeOrFolder = 0;
        int64_t modificationNs = 0; // since 1970, as statx gives them
        int64_t creationNs = 0;

        static constexpr uint8_t typeMask = 0x0f;
        static constexpr uint8_t hasCreationBit = 0x10;
        static constexpr uint8_t enteredBit = 0x20;
        static constexpr uint16_t unknownTags = UINT16_MAX;

        FileStatus::Type type() const { return FileStatus::Type(bits & typeMask); }
        bool hasCreation() const { return bits & hasCreationBit; }
        // Its record in folders_ when it is a folder the index enters, or -1.
        int32_t folder() const { return (bits & enteredBit) ? int32_t(sizeOrFolder) : -1; }
        void setFolder(int32_t folder)
        {
            bits = uint8_t(folder >= 0 ? bits | enteredBit : bits & ~enteredBit);
            sizeOrFolder = folder >= 0 ? folder : 0;
        }
    };
    static_assert(sizeof(Node) == 32);
    // A growing array kept in fixed-size blocks: growing never copies it (no moment with an
    // old and a new copy side by side), and an element never moves.
    template <typename Element, size_t BlockSize>
    class BlockStore {
    public:
        size_t size() const { return size_; }
        Element& operator[](size_t i) { return blocks_[i / BlockSize][i % BlockSize]; }
        const Element& operator[](size_t i) const { return blocks_[i / BlockSize][i % BlockSize]; }
        void push_back(const Element& element)
        {
            if (size_ == blocks_.size() * BlockSize)
                blocks_.push_back(std::make_unique<Element[]>(BlockSize));
            (*this)[size_++] = element;
        }
        void clear()
        {
            blocks_.clear();
            size_ = 0;
        }

    private:
        std::vector<std::unique_ptr<Element[]>> blocks_;
        size_t size_ = 0;
    };
    // A folder's entries (node numbers, in name order), kept as runs of consecutive numbers: a
    // listing adds its new entries one after the other, so a folder as crawled is one run.
    class NodeRuns {
    public:
        struct Run {
            uint32_t first;
            uint32_t count;
        };
        class Iterator {
        public:
            Iterator(const Run* run, uint32_t offset) : run_(run), offset_(offset) { }
            uint32_t operator*() const { return run_->first + offset_; }
            Iterator& operator++()
            {
                if (++offset_ == run_->count) {
                    ++run_;
                    offset_ = 0;
                }
                return *this;
            }
            bool operator!=(const Iterator& other) const { return run_ != other.run_ || offset_ != other.offset_; }

        private:
            const Run* run_;
            uint32_t offset_;
        };

        NodeRuns() = default;
        explicit NodeRuns(const std::vector<uint32_t>& nodes)
        {
            for (uint32_t node : nodes) {
                if (!runs_.empty() && runs_.back().first + runs_.back().count == node)
                    ++runs_.back().count;
                else
                    runs_.push_back({node, 1});
            }
            runs_.shrink_to_fit();
        }
        const std::vector<Run>& runs() const { return runs_; }
        Iterator begin() const { return {runs_.data(), 0}; }
        Iterator end() const { return {runs_.data() + runs_.size(), 0}; }
        size_t size() const
        {
            size_t total = 0;
            for (const Run& run : runs_)
                total += run.count;
            return total;
        }
        std::vector<uint32_t> toVector() const
        {
            std::vector<uint32_t> nodes;
            nodes.reserve(size());
            for (uint32_t node : *this)
                nodes.push_back(node);
            return nodes;
        }

    private:
        std::vector<Run> runs_;
    };
    // How a folder's entries are known to be current.
    enum class Freshness : uint8_t {
        unwatched, // its change time is compared before each query
        checkOnce, // watched, but changes before the watch was in place may be unheard
        watched, // its events say when it changed
    };
    struct Folder {
        NodeRuns children; // nodes, by name
        std::vector<uint32_t> subfolders; // the children the index enters, by name
        int64_t modificationNs = 0;
        int64_t changeNs = 0;
        uint64_t inode = 0;
        uint32_t node = 0; // the folder's own entry
        int64_t size = 0; // the folder's own size
        bool listed = false;
        bool attributesCurrent = false; // no event of its entries was lost since it was listed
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
        std::vector<uint32_t> inPlace; // by folder: the number of its watch once in place
        bool overflowed = false;
        size_t answers = 0; // every answer ever given, kept or refused
        std::condition_variable answerGiven;
    };
    // An entry as a listing reads it; its name and tags are bytes of the listing's text.
    struct Listed {
        uint32_t nameOffset = 0;
        uint16_t nameLength = 0;
        FileStatus::Type type = FileStatus::Type::other;
        bool hasCreation = false;
        uint32_t tagsOffset = 0;
        uint32_t tagsLength = 0; // the tags attribute's bytes; none when it has none
        int64_t size = 0;
        int64_t modificationNs = 0;
        int64_t creationNs = 0;
    };
    // A folder as read from the disk, before it is taken into the index.
    struct Listing {
        bool readable = false;
        std::vector<Listed> entries; // by name
        std::string text; // the entries' names and tags, one after the other
        Folder stamps;
        Listed itself; // without name or tags
        bool watchInPlace = false; // read after the folder's watch was in place
        std::string_view nameOf(const Listed& entry) const { return std::string_view(text).substr(entry.nameOffset, entry.nameLength); }
        std::string_view tagsOf(const Listed& entry) const { return std::string_view(text).substr(entry.tagsOffset, entry.tagsLength); }
    };
    using FolderPaths = std::vector<std::pair<int32_t, std::string>>;

    void crawl();
    // Lists the folder (its record) at path and crawls the new subfolders below it.
    void listTree(int32_t folder, const std::string& path);
    // Reads the folder's entries with their attributes, and its stamps.
    // mayEnter: the thread has a working folder of its own, which the read may change.
    static void readFolder(const std::string& path, Listing& listing, bool mayEnter = false);
    void list(int32_t folder, const std::string& path, FolderPaths& newFolders);
    // Lists the folders, read side by side on several threads. A crawl also lists the new
    // folders under them, breadth-first in the walk's order, asking for each one's watch as it
    // is found; a relisting (of folders listed before) gives the new folders back to be crawled.
    FolderPaths listInOrder(std::deque<std::pair<int32_t, std::string>> folders, bool relisting);
    void takeIn(int32_t folder, const std::string& path, const Listing& listing, FolderPaths& newFolders);
    bool hasChanged(int32_t folder, const std::string& path) const;
    // A folder in walk order: its record, the step of its parent in the same walk (the first
    // step is its own parent) and its own node. Its path is joined only when it is needed.
    struct WalkStep {
        int32_t folder;
        uint32_t parent;
        uint32_t node;
    };
    // The folders below start (itself first) in walk order.
    std::vector<WalkStep> walkOf(int32_t start) const;
    // The path of a step of the walk that begins at startPath.
    std::string walkPath(const std::vector<WalkStep>& walk, size_t step, const std::string& startPath) const;
    // Lists again every folder below start whose change time moved.
    // Gives the folders below start (at path, itself first) in walk order as they are after
    // the refresh.
    std::vector<WalkStep> refreshSubtree(int32_t start, const std::string& path);
    // Gives offer(node) the children whose names may hold the needle, in order, reading the
    // runs' names as whole stretches of text.
    template <typename Offer>
    void offerNameCandidates(const NodeRuns& children, const MetadataNameNeedle& needle, const Offer& offer) const;
    // The folders below start (itself first) in walk order, with their paths.
    std::vector<std::pair<int32_t, std::string>> subtreeOf(int32_t start, const std::string& path) const;
    void refreshIfChanged(int32_t folder, const std::string& path, FolderPaths& newFolders);
    void drop(uint32_t node);
    uint32_t addNode(const Listing& listing, const Listed& entry, const std::string& path);
    void storeAttributes(Node& node, const Listed& entry, std::string_view tags);
    uint16_t tagSetOf(std::string_view stored);
    std::string_view nameOf(const Node& node) const
    {
        return {nameBlocks_[node.nameOffset / nameBlockSize].get() + node.nameOffset % nameBlockSize, node.nameLength};
    }
    uint32_t storeName(std::string_view name);
    std::optional<int32_t> folderAt(const std::string& path);
    // Watches the folders (in the order given) while the budget lasts.
    void watchFolders(const std::vector<std::pair<int32_t, std::string>>& folders);
    // Asks for the folder's watch while the budget lasts; the ask's number, or 0 when none.
    uint32_t watchFolder(int32_t folder, const std::string& path);
    // Whether the watch of that number (from watchFolder) is in place now; any thread.
    bool watchIsInPlace(int32_t folder, uint32_t watch) const;
    // Takes in what the watches told: changed folders, answers, losses, an overflow.
    void takeWatchNews();
    void endWatch(Folder& folder);

    std::string root_;
    mutable std::mutex lock_;
    static constexpr size_t nameBlockSize = 1 << 20;
    BlockStore<Node, 16384> nodes_;
    std::vector<Folder> folders_;
    std::vector<std::unique_ptr<char[]>> nameBlocks_;
    size_t nameBlockUsed_ = 0;
    // The distinct tag sets, parsed; the first is no tags. Keyed by the attribute's bytes.
    std::vector<std::vector<QString>> tagSets_;
    std::unordered_map<std::string, uint32_t> tagSetNumbers_;
    size_t liveEntries_ = 0;
    std::vector<std::string> excludedMounts_;
    size_t watchBudget_ = 0;
    size_t watchCount_ = 0;
    size_t watchesAsked_ = 0;
    InotifyService* events_ = nullptr;
    std::shared_ptr<WatchNews> news_ = std::make_shared<WatchNews>();
    std::atomic<bool> started_ {false};
    std::atomic<bool> ready_ {false};
    std::atomic<bool> stopping_ {false};
    std::condition_variable readyChanged_;
    std::thread crawler_;
};

} // namespace qs
