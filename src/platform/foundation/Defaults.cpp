#include "platform/foundation/Defaults.h"

#include "platform/foundation/GuiThreadDiskGuard.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/SerialQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

namespace qs {

using JsonCoding::Json;

namespace {

// Version of the file's layout, written so that a later layout can tell ours apart.
constexpr int fileFormatVersion = 1;
// A change made within this long of our last read may carry the very time stamp we saw
// (time stamps are coarse, and on some file systems whole seconds), so such a file is read
// again and compared byte for byte rather than trusted by its stamp.
constexpr long long timestampGranularityNanoseconds = 1'000'000'000;

// What identifies one state of the file without reading it.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0; // nanoseconds since 1970
    long long changed = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

long long nanoseconds(const timespec& time)
{
    return (long long)time.tv_sec * 1'000'000'000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat& status)
{
    return {true, status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

FileStamp stampOfPath(const std::string& path)
{
    GuiThreadDiskGuard::check("stat of the settings file");
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return stampOf(status);
}

long long wallClockNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// Reads the whole file; its stamp is taken from the open descriptor so that both describe
// the same file even when it is replaced meanwhile.
bool readFile(const std::string& path, std::string& bytes, FileStamp& stamp)
{
    GuiThreadDiskGuard::check("read of the settings file");
    bytes.clear();
    stamp = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // no file: nothing stored yet
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    if (ok) {
        stamp = stampOf(status);
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                ok = count == 0;
                break;
            }
            bytes.append(buffer, size_t(count));
        }
    }
    ::close(fd);
    return ok;
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += size_t(count);
    }
    return true;
}

// Replaces path with bytes: a temporary file in the same folder, flushed to disk, renamed
// over the old file, and the folder flushed so that the rename itself is durable.
bool replaceFileAtomically(const std::string& path, const std::string& bytes)
{
    GuiThreadDiskGuard::check("write of the settings file");
    const std::filesystem::path target(path);
    const std::string folder = target.parent_path().string();
    std::string temporary = folder + "/." + target.filename().string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int savedErrno = errno;
        ::unlink(temporary.c_str());
        errno = savedErrno;
        return false;
    }
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// Holds an exclusive lock on "<path>.lock" while it exists, so that two writers never merge
// and replace the file at the same time.
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
        : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    ~WriteLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_;
};

std::optional<DefaultsDictionary> decodeDocument(const std::string& bytes)
{
    const auto document = JsonCoding::parse(bytes);
    if (!document || !document->is_object())
        return std::nullopt;
    const auto values = document->find("values");
    if (values == document->end() || !values->is_object())
        return std::nullopt;
    DefaultsDictionary result;
    for (auto member = values->begin(); member != values->end(); ++member) {
        // A single entry we cannot read is skipped; it does not cost the others.
        if (auto value = DefaultsValue::fromJson(member.value()))
            result.emplace(QString::fromStdString(member.key()), std::move(*value));
    }
    return result;
}

std::string encodeDocument(const DefaultsDictionary& values)
{
    Json entries = Json::object();
    for (const auto& [key, value] : values)
        entries[key.toStdString()] = value.toJson();
    return JsonCoding::serialize(Json {{"version", fileFormatVersion}, {"values", std::move(entries)}}) + "\n";
}

// Changes by key; an empty value marks a removal.
using Changes = std::map<QString, std::optional<DefaultsValue>>;

void applyChanges(const Changes& changes, DefaultsDictionary& values)
{
    for (const auto& [key, value] : changes) {
        if (value)
            values.insert_or_assign(key, *value);
        else
            values.erase(key);
    }
}

// Counts the writes of every instance in this process, so that an instance sees at once what
// another one over the same file wrote.
std::atomic<unsigned> writesInProcess {0};

bool isGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The one background writer of every settings file: writes never overlap or reorder, and
// the disk work (two flushes) stays off the main thread.
SerialQueue& fileWriter()
{
    static SerialQueue writer;
    return writer;
}

} // namespace

struct Defaults::Store {
    std::mutex mutex;
    // Held across a whole write, disk work included; never taken by readers.
    std::mutex writeMutex;
    std::string path; // empty for an in-memory domain
    // The file's values with our pending changes applied: what every read answers from.
    DefaultsDictionary values;
    // Our changes not yet written.
    Changes pending;
    // The state of the file that `values` was built from.
    std::optional<FileStamp> seenStamp;
    std::string seenBytes;
    long long seenAt = 0;
    // writesInProcess when `values` was last brought up to date from the file.
    unsigned seenWrites = 0;
    bool flushScheduled = false;
    bool refreshScheduled = false;

    void applyPending() { applyChanges(pending, values); }

    // What the file holds when it may have changed since `seen`; nothing when it has not.
    // Reads the disk without the mutex, so readers never wait for it.
    struct Reading {
        FileStamp stamp;
        std::string bytes;
        long long readAt = 0;
    };
    std::optional<Reading> readIfChanged(const std::optional<FileStamp>& seen, long long seenTime) const
    {
        const FileStamp current = stampOfPath(path);
        if (seen && *seen == current && (!current.exists || current.modified + timestampGranularityNanoseconds < seenTime))
            return std::nullopt;
        Reading reading;
        reading.readAt = wallClockNow();
        if (!readFile(path, reading.bytes, reading.stamp)) {
            qWarning("Cannot read the settings file %s: %s", path.c_str(), std::strerror(errno));
            reading.bytes.clear();
        }
        return reading;
    }

    // Takes in what was read. The caller holds the mutex.
    void apply(Reading reading)
    {
        const bool sameContents = seenStamp && reading.bytes == seenBytes;
        seenStamp = reading.stamp;
        seenAt = reading.readAt;
        if (sameContents)
            return;
        seenBytes = std::move(reading.bytes);
        auto decoded = seenBytes.empty() ? DefaultsDictionary {} : decodeDocument(seenBytes);
        if (!decoded)
            qWarning("The settings file %s is not readable; using no settings until it is written anew", path.c_str());
        values = decoded ? std::move(*decoded) : DefaultsDictionary {};
        applyPending();
    }

    // Re-reads the file when it may have changed since we last read it. The caller holds the
    // mutex (the file is small and local in every case but a test's second instance).
    void refreshIfChanged()
    {
        if (path.empty())
            return;
        seenWrites = writesInProcess.load(std::memory_order_acquire);
        if (auto reading = readIfChanged(seenStamp, seenAt))
            apply(std::move(*reading));
    }

    // Brings the values up to date before a read. The GUI thread answers from memory once the
    // file has been read, and checks the file again in the background for what other processes
    // wrote: a settings file on a hung home mount must not freeze a window. A write by another
    // instance of this process (tests hold two) is taken in at once.
    static void refreshForRead(const std::shared_ptr<Store>& store)
    {
        if (store->path.empty())
            return;
        if (!store->seenStamp) {
            store->firstRead();
            return;
        }
        const bool sameWrites = store->seenWrites == writesInProcess.load(std::memory_order_acquire);
        if (sameWrites && isGuiThread()) {
            scheduleBackgroundRefresh(store);
            return;
        }
        store->refreshIfChanged();
    }

    // The first read of the file, once per process for the standard domain: before it there is
    // nothing to answer from.
    __attribute__((noinline)) void firstRead() { refreshIfChanged(); }

    // At most one check waits at a time; the mutex is held only to take in its answer.
    static void scheduleBackgroundRefresh(const std::shared_ptr<Store>& store)
    {
        if (store->refreshScheduled)
            return;
        store->refreshScheduled = true;
        std::weak_ptr<Store> weakStore = store;
        fileWriter().async([weakStore] {
            auto store = weakStore.lock();
            if (!store)
                return;
            std::optional<FileStamp> seen;
            long long seenTime = 0;
            {
                std::lock_guard guard(store->mutex);
                store->refreshScheduled = false;
                seen = store->seenStamp;
                seenTime = store->seenAt;
            }
            auto reading = store->readIfChanged(seen, seenTime);
            std::lock_guard guard(store->mutex);
            if (reading && store->seenStamp == seen)
                store->apply(std::move(*reading));
        });
    }

    // Writes our pending changes: under the file's lock, merged key by key into what the file
    // holds now, then replaced atomically. The mutex is held only to take the changes and to
    // take in the result, never across the disk work, so readers never wait for the disk.
    // Callers do not hold the mutex.
    bool write()
    {
        // One write at a time, in the order they took their changes: a synchronize() on one
        // thread and the background writer on another would otherwise race for the file's lock,
        // and the one holding older changes could put an older value back.
        std::lock_guard writing(writeMutex);
        Changes changes;
        {
            std::lock_guard guard(mutex);
            if (path.empty()) {
                pending.clear();
                return true;
            }
            if (pending.empty()) {
                refreshIfChanged();
                return true;
            }
            changes = pending;
        }
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        const WriteLock lock(path);
        if (!lock.isHeld()) {
            qWarning("Cannot lock the settings file %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        // What others wrote since our last read, with our changes on top.
        std::string bytes;
        FileStamp stamp;
        if (!readFile(path, bytes, stamp)) {
            qWarning("Cannot read the settings file %s: %s", path.c_str(), std::strerror(errno));
            bytes.clear();
        }
        auto decoded = bytes.empty() ? DefaultsDictionary {} : decodeDocument(bytes);
        DefaultsDictionary merged = decoded ? std::move(*decoded) : DefaultsDictionary {};
        applyChanges(changes, merged);
        std::string written = encodeDocument(merged);
        if (!replaceFileAtomically(path, written)) {
            qWarning("Cannot write the settings file %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        const FileStamp writtenStamp = stampOfPath(path);
        const long long writtenAt = wallClockNow();

        std::lock_guard guard(mutex);
        // A key changed again while we wrote stays pending with its newer value.
        for (const auto& [key, value] : changes) {
            if (const auto still = pending.find(key); still != pending.end() && still->second == value)
                pending.erase(still);
        }
        values = std::move(merged);
        applyPending();
        seenStamp = writtenStamp;
        seenBytes = std::move(written);
        seenAt = writtenAt;
        seenWrites = writesInProcess.fetch_add(1, std::memory_order_acq_rel) + 1;
        return true;
    }
};

Defaults& Defaults::standard()
{
    static Defaults defaults(standardFilePath());
    return defaults;
}

std::string Defaults::standardFilePath()
{
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/quillery/defaults.json";
}

std::unique_ptr<Defaults> Defaults::inMemory()
{
    std::unique_ptr<Defaults> defaults(new Defaults());
    defaults->store_ = std::make_shared<Store>();
    return defaults;
}

Defaults::Defaults(std::string filePath) : store_(std::make_shared<Store>())
{
    store_->path = std::move(filePath);
}

Defaults::~Defaults()
{
    store_->write();
}

const std::string& Defaults::filePath() const
{
    return store_->path;
}

std::optional<DefaultsValue> Defaults::object(const QString& key) const
{
    std::lock_guard lock(store_->mutex);
    Store::refreshForRead(store_);
    const auto found = store_->values.find(key);
    if (found == store_->values.end())
        return std::nullopt;
    return found->second;
}

std::optional<DefaultsKind> Defaults::kind(const QString& key) const
{
    if (auto value = object(key))
        return value->kind();
    return std::nullopt;
}

namespace {

template <typename T>
std::optional<T> valueOf(const std::optional<DefaultsValue>& value)
{
    if (value) {
        if (const T* typed = value->get<T>())
            return *typed;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> Defaults::boolValue(const QString& key) const { return valueOf<bool>(object(key)); }
std::optional<int64_t> Defaults::integerValue(const QString& key) const { return valueOf<int64_t>(object(key)); }
std::optional<double> Defaults::doubleValue(const QString& key) const { return valueOf<double>(object(key)); }
std::optional<QString> Defaults::stringValue(const QString& key) const { return valueOf<QString>(object(key)); }
std::optional<QByteArray> Defaults::dataValue(const QString& key) const { return valueOf<QByteArray>(object(key)); }
std::optional<DefaultsArray> Defaults::arrayValue(const QString& key) const { return valueOf<DefaultsArray>(object(key)); }

std::optional<double> Defaults::dateValue(const QString& key) const
{
    if (auto date = valueOf<DefaultsDate>(object(key)))
        return date->secondsSince2001;
    return std::nullopt;
}

std::optional<DefaultsDictionary> Defaults::dictionaryValue(const QString& key) const
{
    return valueOf<DefaultsDictionary>(object(key));
}

void Defaults::set(const QString& key, DefaultsValue value)
{
    std::lock_guard lock(store_->mutex);
    store_->values.insert_or_assign(key, value);
    store_->pending.insert_or_assign(key, std::move(value));
    scheduleFlush(store_);
}

void Defaults::remove(const QString& key)
{
    std::lock_guard lock(store_->mutex);
    store_->values.erase(key);
    store_->pending.insert_or_assign(key, std::nullopt);
    scheduleFlush(store_);
}

bool Defaults::synchronize()
{
    return store_->write();
}

void Defaults::scheduleFlush(const std::shared_ptr<Store>& store)
{
    if (store->path.empty() || store->flushScheduled || !QCoreApplication::instance())
        return;
    store->flushScheduled = true;
    std::weak_ptr<Store> weakStore = store;
    MainQueue::main().async([weakStore] {
        if (auto store = weakStore.lock()) {
            {
                std::lock_guard lock(store->mutex);
                store->flushScheduled = false;
            }
            fileWriter().async([weakStore] {
                if (auto store = weakStore.lock())
                    store->write();
            });
        }
    });
}

} // namespace qs
