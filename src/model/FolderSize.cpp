#include "model/FolderSize.h"

#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/CountFormatter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::FolderSize {

namespace {

// Progress is shown at most ten times a second; more would only redraw the same text.
constexpr auto reportInterval = std::chrono::milliseconds(100);
// The walk is bound by metadata lookups in the kernel's caches; past eight threads the gain
// on these machines is nil while the other work of the program loses its cores.
constexpr unsigned maxWorkers = 8;
// One getdents64 call fills this much; a 64 KiB buffer takes ~1,500 typical entries per call.
constexpr size_t listingBufferSize = 64 * 1024;
// Items a worker counts on its own before publishing them for the progress reports.
constexpr int publishEvery = 256;

struct Counts {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t allocatedBytes = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t unreadable = 0;
    int sincePublished = 0;
};

struct InodeKey {
    dev_t device;
    ino_t inode;
    friend bool operator==(const InodeKey&, const InodeKey&) = default;
};
struct InodeKeyHash {
    size_t operator()(const InodeKey& key) const noexcept
    {
        return std::hash<std::uint64_t>()(std::uint64_t(key.inode) * 0x9e3779b97f4a7c15ULL ^ std::uint64_t(key.device));
    }
};

int openDirectoryAt(int parent, const char* name)
{
    return FileSystem::current().openAt(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string childPath(const std::string& folder, const char* name)
{
    std::string path;
    path.reserve(folder.size() + 1 + std::strlen(name));
    path = folder;
    if (path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

// One measurement. Folders wait on a shared stack; each worker takes one, walks beneath it
// depth first on a stack of its own, and hands the shallow half of that stack back whenever
// another worker sits idle. Counts are published in batches to atomics that the measuring
// thread reads for its progress reports. Each worker asks before every entry whether the walk
// is to stop: on a slow disk every entry may cost a long file-status call, so a window that
// goes away must not leave a stack of them to run.
class Walk {
public:
    Walk(const OpenDirectory& openDirectory, const CancellationCheck& isCancelled)
        : openDirectory_(openDirectory), isCancelled_(isCancelled)
    {
    }

    void addRoot(const FileURL& root, Counts& counts)
    {
        struct stat status {};
        if (FileSystem::current().statAt(AT_FDCWD, root.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            ++counts.unreadable;
        } else if (S_ISDIR(status.st_mode)) {
            pending_.push_back(root.path());
        } else {
            countFile(status, counts);
        }
    }

    Total run(const Progress& progress)
    {
        const unsigned workerCount = pending_.empty() ? 0 : std::clamp(std::thread::hardware_concurrency(), 1u, maxWorkers);
        workers_ = int(workerCount);
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < workerCount; ++i)
            threads.emplace_back([this] { work(); });

        std::optional<std::chrono::steady_clock::time_point> lastReport;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                finishedChanged_.wait_for(lock, reportInterval, [this] { return finishedWorkers_ == workers_; });
                if (finishedWorkers_ == workers_)
                    break;
            }
            if (stopping())
                break;
            const auto now = std::chrono::steady_clock::now();
            if (progress && (!lastReport || now - *lastReport >= reportInterval)) {
                lastReport = now;
                progress(snapshot(false));
            }
        }
        for (std::thread& thread : threads)
            thread.join();

        const bool cancelled = stopping();
        const Total total = snapshot(cancelled);
        if (progress)
            progress(total);
        return total;
    }

    void publish(Counts& counts)
    {
        files_ += counts.files;
        folders_ += counts.folders;
        allocatedBytes_ += counts.allocatedBytes;
        logicalBytes_ += counts.logicalBytes;
        unreadable_ += counts.unreadable;
        counts = Counts {};
    }

private:
    // Whether the walk is to stop: asked before every entry, on any thread.
    bool stopping()
    {
        if (stop_.load(std::memory_order_relaxed))
            return true;
        if (!isCancelled_ || !isCancelled_())
            return false;
        std::lock_guard lock(mutex_);
        stop_ = true;
        workAvailable_.notify_all();
        return true;
    }

    Total snapshot(bool cancelled) const
    {
        return Total {files_.load(), folders_.load(), allocatedBytes_.load(), logicalBytes_.load(), unreadable_.load(),
            cancelled};
    }

    void work()
    {
        Counts counts;
        std::vector<std::string> stack;
        std::vector<char> buffer(listingBufferSize);
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                workAvailable_.wait(lock, [this] { return stop_ || !pending_.empty() || idle_ == workers_; });
                if (stop_ || pending_.empty()) {
                    // Everyone is idle and nothing is left: the walk is over.
                    workAvailable_.notify_all();
                    break;
                }
                --idle_;
                stack.push_back(std::move(pending_.back()));
                pending_.pop_back();
            }
            while (!stack.empty() && !stopping()) {
                const std::string folder = std::move(stack.back());
                stack.pop_back();
                listFolder(folder, stack, buffer, counts);
                shareWork(stack);
            }
        }
        publish(counts);
        std::lock_guard lock(mutex_);
        ++finishedWorkers_;
        finishedChanged_.notify_all();
    }

    void shareWork(std::vector<std::string>& stack)
    {
        if (stack.size() < 2 || idle_.load(std::memory_order_relaxed) == 0)
            return;
        // The bottom of a depth-first stack holds the shallowest folders, the largest pieces.
        const size_t half = stack.size() / 2;
        std::lock_guard lock(mutex_);
        pending_.insert(pending_.end(), std::make_move_iterator(stack.begin()),
            std::make_move_iterator(stack.begin() + std::ptrdiff_t(half)));
        stack.erase(stack.begin(), stack.begin() + std::ptrdiff_t(half));
        workAvailable_.notify_all();
    }

    void listFolder(const std::string& folder, std::vector<std::string>& stack, std::vector<char>& buffer,
        Counts& counts)
    {
        const int descriptor = LongPath::at(folder, [this](int parent, const char* name) {
            return openDirectory_ ? openDirectory_(parent, name) : openDirectoryAt(parent, name);
        });
        if (descriptor < 0) {
            // A folder that vanished since it was listed has no facts left to read; one that
            // is there but refuses listing is a folder that could not be read.
            if (errno != ENOENT && errno != ENOTDIR)
                ++counts.folders;
            ++counts.unreadable;
            return;
        }
        ++counts.folders;
        // A folder takes blocks of its own for its entries, as much as thousands of empty files.
        struct stat status {};
        if (::fstat(descriptor, &status) == 0)
            counts.allocatedBytes += std::int64_t(status.st_blocks) * 512;
        for (;;) {
            const ssize_t filled = ::getdents64(descriptor, buffer.data(), buffer.size());
            if (filled < 0 && errno == EINTR)
                continue;
            if (filled < 0) {
                ++counts.unreadable;
                break;
            }
            if (filled == 0)
                break;
            for (ssize_t offset = 0; offset < filled && !stopping();) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                countEntry(descriptor, folder, name, entry->d_type, stack, counts);
            }
            if (stop_.load(std::memory_order_relaxed))
                break;
        }
        ::close(descriptor);
    }

    void countEntry(int descriptor, const std::string& folder, const char* name, unsigned char type,
        std::vector<std::string>& stack, Counts& counts)
    {
        if (++counts.sincePublished >= publishEvery)
            publish(counts);
        // A folder needs no stat here: it is listed next, and its blocks are read then.
        if (type == DT_DIR) {
            stack.push_back(childPath(folder, name));
            return;
        }
        struct stat status {};
        if (FileSystem::current().statAt(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            ++counts.unreadable;
            return;
        }
        if (S_ISDIR(status.st_mode)) {
            stack.push_back(childPath(folder, name));
            return;
        }
        countFile(status, counts);
    }

    void countFile(const struct stat& status, Counts& counts)
    {
        // Only files with several names can be met twice; the rest never enter the set.
        if (status.st_nlink >= 2) {
            std::lock_guard lock(linksMutex_);
            if (!countedLinks_.insert(InodeKey {status.st_dev, status.st_ino}).second)
                return;
        }
        ++counts.files;
        counts.allocatedBytes += std::int64_t(status.st_blocks) * 512;
        counts.logicalBytes += std::int64_t(status.st_size);
    }

    const OpenDirectory& openDirectory_;
    const CancellationCheck& isCancelled_;

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable finishedChanged_;
    std::vector<std::string> pending_;
    std::atomic<int> idle_ {0};
    int workers_ = 0;
    int finishedWorkers_ = 0;
    std::atomic<bool> stop_ {false};

    std::mutex linksMutex_;
    std::unordered_set<InodeKey, InodeKeyHash> countedLinks_;

    std::atomic<std::int64_t> files_ {0};
    std::atomic<std::int64_t> folders_ {0};
    std::atomic<std::int64_t> allocatedBytes_ {0};
    std::atomic<std::int64_t> logicalBytes_ {0};
    std::atomic<std::int64_t> unreadable_ {0};
};

} // namespace

Total measure(const std::vector<FileURL>& roots, const Progress& progress, const CancellationCheck& isCancelled,
    const OpenDirectory& openDirectory)
{
    Walk walk(openDirectory, isCancelled);
    Counts rootCounts;
    for (const FileURL& root : roots)
        walk.addRoot(root, rootCounts);
    walk.publish(rootCounts);
    return walk.run(progress);
}

QString describe(const Total& total, bool finished)
{
    QString base = ByteCountFormatter::fileString(total.allocatedBytes) + QStringLiteral(" on disk (")
        + ByteCountFormatter::fileString(total.logicalBytes) + QStringLiteral("), ") + CountFormatter::string(total.files)
        + (total.files == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    if (total.folders > 0)
        base += QStringLiteral(" in ") + CountFormatter::string(total.folders)
            + (total.folders == 1 ? QStringLiteral(" folder") : QStringLiteral(" folders"));

    if (total.cancelled)
        return QStringLiteral("At least ") + base + QStringLiteral(" — stopped before it finished");
    if (finished && total.unreadable < 1)
        return base;
    if (finished)
        return QStringLiteral("At least ") + base + QStringLiteral(" — ") + CountFormatter::string(total.unreadable)
            + (total.unreadable == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
            + QStringLiteral(" could not be read");
    return QStringLiteral("So far ") + base + QStringLiteral("…");
}

} // namespace qs::FolderSize
