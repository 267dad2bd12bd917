#include "model/MountPointRecords.h"

#include "platform/files/MountTable.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qs::MountPointRecords {

namespace {

// A local disk answers in milliseconds; a mount that has not answered in this long is not
// waited for any longer.
constexpr std::chrono::milliseconds usualPatience {1500};
std::atomic<long long> patienceSet {-1};

// One mount point being examined, shared by every listing that waits for it.
struct Examination {
    bool done = false;
    std::optional<FileItem> record;
    std::vector<std::function<void()>> answeredLate;
};

struct Examinations {
    std::mutex mutex;
    std::condition_variable answered;
    std::map<std::string, std::shared_ptr<Examination>> underWay; // by path
};

Examinations& examinations()
{
    // Never destroyed: an examination stuck in a mount may end after main has returned.
    static Examinations* shared = new Examinations;
    return *shared;
}

// The examination of the path, started unless one is under way already.
std::shared_ptr<Examination> examinationOf(const FileURL& url)
{
    Examinations& all = examinations();
    std::lock_guard lock(all.mutex);
    std::shared_ptr<Examination>& entry = all.underWay[url.path()];
    if (entry)
        return entry;
    entry = std::make_shared<Examination>();
    std::thread([url, examination = entry] {
        FileItem record(url);
        std::vector<std::function<void()>> late;
        {
            Examinations& all = examinations();
            std::lock_guard lock(all.mutex);
            examination->done = true;
            examination->record = std::move(record);
            late.swap(examination->answeredLate);
            if (const auto found = all.underWay.find(url.path()); found != all.underWay.end() && found->second == examination)
                all.underWay.erase(found);
        }
        examinations().answered.notify_all();
        for (const std::function<void()>& tell : late)
            tell();
    }).detach();
    return entry;
}

} // namespace

std::vector<FileURL> inFolder(const FileURL& folder, HiddenFiles hidden)
{
    std::vector<FileURL> found;
    const std::optional<std::string> table = MountTable::read();
    if (!table)
        return found;
    const std::string parent = folder.standardized().path();
    for (const MountEntry& entry : MountTable::parse(*table)) {
        const FileURL point = FileURL::fromPath(entry.mountPoint, true);
        if (point.path() == "/" || point.deletingLastPathComponent().standardized().path() != parent)
            continue;
        if (hidden == HiddenFiles::skip && point.lastPathComponent().starts_with('.'))
            continue;
        if (std::find(found.begin(), found.end(), point) == found.end())
            found.push_back(point);
    }
    return found;
}

std::chrono::milliseconds patience()
{
    const long long set = patienceSet.load();
    return set < 0 ? usualPatience : std::chrono::milliseconds(set);
}

void setPatience(std::chrono::milliseconds value)
{
    patienceSet = value.count();
}

std::vector<FileItem> make(const std::vector<FileURL>& mountPoints, std::function<void()> answeredLate)
{
    std::vector<std::shared_ptr<Examination>> started;
    for (const FileURL& url : mountPoints)
        started.push_back(examinationOf(url));
    const auto deadline = std::chrono::steady_clock::now() + patience();
    Examinations& all = examinations();
    std::vector<FileItem> records;
    // Told once, by whichever of the waited-for mounts answers first.
    auto told = std::make_shared<std::atomic<bool>>(false);
    const std::function<void()> tellOnce = [told, answeredLate = std::move(answeredLate)] {
        if (answeredLate && !told->exchange(true))
            answeredLate();
    };
    std::unique_lock lock(all.mutex);
    for (size_t index = 0; index < started.size(); ++index) {
        Examination& examination = *started[index];
        all.answered.wait_until(lock, deadline, [&] { return examination.done; });
        if (examination.done) {
            // A file can be mounted too (a bind mount): the URL follows what it is.
            FileItem record = *examination.record;
            record.url = record.url.asDirectory(record.isDirectory);
            records.push_back(std::move(record));
        } else {
            records.push_back(FileItem::waitingOnDisk(mountPoints[index]));
            examination.answeredLate.push_back(tellOnce);
        }
    }
    return records;
}

} // namespace qs::MountPointRecords
