// The entries of one folder being copied: in the folder's order on the calling thread, or, in a
// folder of many entries, its files on a few threads while the calling thread copies the rest.
//
// On threads:
//   claim     each thread claims the next entry in the folder's order and reads its status; a
//             regular file it copies at once, any other entry it leaves to the calling thread
//   fail      a failing entry records its error unless an earlier entry's is recorded already;
//             no thread claims an entry past the earliest failure
//   rest      once every thread is done, the calling thread copies the entries left to it, in
//             order, up to the earliest failure
//   answer    the earliest failure's error is thrown: the error the one-thread copy would throw,
//             since it would have stopped there and every earlier entry has been tried
#include "platform/files/TreeCopier.h"

#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <thread>

#include <fcntl.h>

namespace qs {

struct TreeCopier::FolderEntries {
    FolderEntries(int sourceFd, int targetFd, const std::vector<std::string>& names, const std::string& sourcePath)
        : sourceFd(sourceFd), targetFd(targetFd), names(names), sourcePath(sourcePath),
          firstFailure(names.size()), leftOver(names.size())
    {
    }

    // Whether the entry may still be started: it comes before every failure seen so far.
    bool mayStart(size_t index) const { return index < names.size() && index < firstFailure.load(); }

    void fail(size_t index, std::exception_ptr error)
    {
        const std::lock_guard lock(failureMutex);
        if (index >= firstFailure.load())
            return;
        firstFailure.store(index);
        failure = std::move(error);
    }

    const int sourceFd;
    const int targetFd;
    const std::vector<std::string>& names;
    const std::string& sourcePath;
    std::atomic<size_t> next{0};
    // The earliest entry that failed (names.size() while none has), and its error.
    std::atomic<size_t> firstFailure;
    std::mutex failureMutex;
    std::exception_ptr failure;
    // The status of each entry left to the calling thread; each thread writes only the places of
    // the entries it claimed.
    std::vector<std::optional<struct stat>> leftOver;
};

unsigned TreeCopier::helperThreads()
{
    static const unsigned threads = std::min(kFolderThreads, std::max(1U, std::thread::hardware_concurrency()));
    return threads - 1;
}

void TreeCopier::copyEntries(int sourceFd, int targetFd, const std::vector<std::string>& names,
                             const std::string& sourcePath)
{
    FileSystem& fs = FileSystem::current();
    if (names.size() >= kThreadedFolderEntries && helperThreads() > 0 && fs.takesConcurrentCalls()) {
        copyEntriesOnThreads(sourceFd, targetFd, names, sourcePath);
        return;
    }
    for (const std::string& name : names) {
        const std::string childPath = sourcePath + "/" + name;
        struct stat childStatus {};
        if (fs.statAt(sourceFd, name.c_str(), &childStatus, AT_SYMLINK_NOFOLLOW) != 0)
            throwPosixError(errno, childPath);
        copyItem(sourceFd, name.c_str(), childStatus, targetFd, name.c_str(), childPath);
    }
}

void TreeCopier::copyEntriesOnThreads(int sourceFd, int targetFd, const std::vector<std::string>& names,
                                      const std::string& sourcePath)
{
    FolderEntries entries(sourceFd, targetFd, names, sourcePath);
    // Threads of a crew rather than the task pool's: the pool's places are for the work the
    // user waits for, listings among it, and the copy of a large folder would hold them for as
    // long as it lasts.
    if (!crew_) {
        ownCrew_ = std::make_unique<CopyCrew>(helperThreads());
        crew_ = ownCrew_.get();
    }
    const std::thread::id caller = std::this_thread::get_id();
    crew_->runTogether([this, &entries, caller] {
        if (std::this_thread::get_id() == caller) {
            copyClaimedFiles(entries, scratch_);
            return;
        }
        // A helper's buffers last as long as the helper.
        thread_local Scratch helperScratch;
        copyClaimedFiles(entries, helperScratch);
    });

    for (size_t index = 0; entries.mayStart(index); ++index) {
        if (!entries.leftOver[index])
            continue;
        const std::string& name = names[index];
        try {
            copyItem(sourceFd, name.c_str(), *entries.leftOver[index], targetFd, name.c_str(), sourcePath + "/" + name);
        } catch (...) {
            entries.fail(index, std::current_exception());
        }
    }
    if (entries.failure)
        std::rethrow_exception(entries.failure);
}

void TreeCopier::copyClaimedFiles(FolderEntries& entries, Scratch& scratch)
{
    FileSystem& fs = FileSystem::current();
    for (size_t index = entries.next++; entries.mayStart(index); index = entries.next++) {
        const std::string& name = entries.names[index];
        const std::string childPath = entries.sourcePath + "/" + name;
        try {
            struct stat status {};
            if (fs.statAt(entries.sourceFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                throwPosixError(errno, childPath);
            if (!S_ISREG(status.st_mode)) {
                entries.leftOver[index] = status;
                continue;
            }
            checkCancellation();
            copyFile(entries.sourceFd, name.c_str(), status, entries.targetFd, name.c_str(), childPath, scratch);
        } catch (...) {
            entries.fail(index, std::current_exception());
        }
    }
}

} // namespace qs
