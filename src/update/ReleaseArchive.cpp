#include "update/ReleaseArchive.h"

#include "update/ReleaseManifest.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qs::ReleaseArchive {

namespace {

[[noreturn]] void refuseExtraction(const QString& why)
{
    throw UpdateError::refused(QStringLiteral("extract failed: ") + why);
}

// The entry's path split into components, or nothing when it is absolute, empty or climbs.
std::optional<std::vector<std::string>> safeComponents(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// Whether a link at the entry's components, pointing at target, stays inside the tree.
bool linkStaysInside(const std::vector<std::string>& entry, const std::string& target)
{
    if (target.empty() || target.front() == '/')
        return false;
    std::vector<std::string> resolved(entry.begin(), entry.end() - 1);
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (resolved.empty())
                return false;
            resolved.pop_back();
        } else if (!part.empty() && part != ".") {
            resolved.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

std::string joinedComponents(const std::vector<std::string>& parts, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i)
        path += (i ? "/" : "") + parts[i];
    return path;
}

struct ArchiveReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Decompresses an archive file on a thread of its own and hands the plain bytes, in order, to
// the thread that unpacks them: decompressing and writing the files then overlap, as they do
// between the two ends of a pipe. The decompressing thread runs at most a few blocks ahead, so
// a release that unpacks to far more than it holds is refused after a few mebibytes, not after
// all of them.
class DecompressingPipe {
public:
    explicit DecompressingPipe(int fd) : m_thread([this, fd] { run(fd); }) { }
    ~DecompressingPipe()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    DecompressingPipe(const DecompressingPipe&) = delete;
    DecompressingPipe& operator=(const DecompressingPipe&) = delete;

    // The read callback of the archive reader that unpacks: the next block (valid until the
    // next call), 0 at the end, -1 with the reader's error set when decompressing failed.
    static la_ssize_t read(archive* reader, void* pipe, const void** buffer)
    {
        return static_cast<DecompressingPipe*>(pipe)->next(reader, buffer);
    }

private:
    static constexpr size_t blockSize = size_t(1) << 20;
    static constexpr size_t blocksAhead = 4;

    la_ssize_t next(archive* reader, const void** buffer)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_finished; });
        if (m_ready.empty()) {
            if (m_failure.empty())
                return 0;
            archive_set_error(reader, EIO, "%s", m_failure.c_str());
            return -1;
        }
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
        lock.unlock();
        m_changed.notify_all();
        *buffer = m_current.data();
        return la_ssize_t(m_current.size());
    }

    void run(int fd)
    {
        try {
            decompress(fd);
        } catch (const std::exception& error) { // out of memory
            finish(error.what());
        }
    }

    void decompress(int fd)
    {
        std::string failure;
        std::vector<char> block;
        block.reserve(blockSize);
        std::unique_ptr<archive, ArchiveReaderDeleter> raw(archive_read_new());
        archive_read_support_filter_all(raw.get());
        archive_read_support_format_raw(raw.get());
        archive_entry* entry = nullptr;
        if (archive_read_open_fd(raw.get(), fd, 1 << 16) != ARCHIVE_OK
            || archive_read_next_header(raw.get(), &entry) != ARCHIVE_OK) {
            failure = archive_error_string(raw.get()) ? archive_error_string(raw.get()) : "unreadable archive";
        } else {
            for (;;) {
                const void* data = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                const int status = archive_read_data_block(raw.get(), &data, &size, &offset);
                if (status == ARCHIVE_EOF)
                    break;
                if (status != ARCHIVE_OK) {
                    const char* text = archive_error_string(raw.get());
                    failure = text ? text : "unreadable archive";
                    break;
                }
                const char* bytes = static_cast<const char*>(data);
                block.insert(block.end(), bytes, bytes + size);
                if (block.size() >= blockSize && !hand(std::move(block)))
                    return;
                if (block.capacity() == 0)
                    block.reserve(blockSize);
            }
        }
        if (failure.empty() && !block.empty() && !hand(std::move(block)))
            return;
        finish(failure);
    }

    // No more blocks will come; the reader fails with `failure` unless it is empty.
    void finish(const std::string& failure)
    {
        std::lock_guard lock(m_mutex);
        m_failure = failure;
        m_finished = true;
        m_changed.notify_all();
    }

    // Queues a block once the reader is few enough blocks behind; false when it stopped reading.
    bool hand(std::vector<char>&& block)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready.size() < blocksAhead || m_stopping; });
        if (m_stopping)
            return false;
        m_ready.push_back(std::move(block));
        block = {};
        lock.unlock();
        m_changed.notify_all();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_ready;
    std::vector<char> m_current;
    std::string m_failure;
    bool m_finished = false;
    bool m_stopping = false;
    std::thread m_thread; // last: started once every member above is made
};

// Starts the disk writes of a large unpacked file while the rest is still being unpacked, so
// that the flush at the end finds little left to write. Only a head start: that flush is what
// makes the release durable.
class EarlyWriteback {
public:
    static constexpr int64_t stride = int64_t(4) << 20;

    EarlyWriteback(const std::string& path, int64_t size)
        : m_fd(size >= stride ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1)
    {
    }
    ~EarlyWriteback()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    EarlyWriteback(const EarlyWriteback&) = delete;
    EarlyWriteback& operator=(const EarlyWriteback&) = delete;

    // The file's bytes before `end` were handed to the file system.
    void reached(int64_t end)
    {
        if (m_fd < 0 || end - m_started < stride)
            return;
        ::sync_file_range(m_fd, m_started, end - m_started, SYNC_FILE_RANGE_WRITE);
        m_started = end;
    }

private:
    int m_fd;
    int64_t m_started = 0;
};

} // namespace

void extract(int fd, const std::string& destination, const Limits& limits)
{
    // Entries are written at destination + their checked relative path: the destination must
    // be a real path, since no link may be passed through on the way.
    ::lseek(fd, 0, SEEK_SET);
    DecompressingPipe pipe(fd);
    std::unique_ptr<archive, ArchiveReaderDeleter> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open(reader.get(), &pipe, nullptr, &DecompressingPipe::read, nullptr) != ARCHIVE_OK)
        refuseExtraction(QString::fromUtf8(archive_error_string(reader.get())));
    std::unique_ptr<archive, ArchiveWriterDeleter> writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
            | ARCHIVE_EXTRACT_NO_OVERWRITE);

    std::set<std::string> links;
    int64_t entries = 0;
    int64_t bytes = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            refuseExtraction(QString::fromUtf8(archive_error_string(reader.get())));
        if (++entries > limits.maximumEntries)
            refuseExtraction(QStringLiteral("the archive holds too many entries"));
        const char* name = archive_entry_pathname(entry);
        const auto parts = safeComponents(name ? name : "");
        if (!parts)
            refuseExtraction(QStringLiteral("the archive names a path outside its folder"));
        for (size_t i = 1; i < parts->size(); ++i)
            if (links.count(joinedComponents(*parts, i)))
                refuseExtraction(QStringLiteral("the archive writes through a link"));
        if (archive_entry_hardlink(entry))
            refuseExtraction(QStringLiteral("the archive holds a hard link"));
        const mode_t type = archive_entry_filetype(entry);
        const std::string relative = joinedComponents(*parts, parts->size());
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!linkStaysInside(*parts, target ? target : ""))
                refuseExtraction(QStringLiteral("the archive holds a link that points outside it"));
            links.insert(relative);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            refuseExtraction(QStringLiteral("the archive holds a device or special file"));
        }
        if (type == AE_IFREG) {
            bytes += archive_entry_size(entry);
            if (bytes > limits.maximumBytes)
                refuseExtraction(QStringLiteral("the archive is larger than allowed"));
        }
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        const std::string target = destination + "/" + relative;
        archive_entry_set_pathname(entry, target.c_str());
        archive_entry_set_uid(entry, ::getuid());
        archive_entry_set_gid(entry, ::getgid());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            refuseExtraction(QString::fromUtf8(archive_error_string(writer.get())));
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int64_t written = 0;
            EarlyWriteback writeback(target, archive_entry_size(entry));
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    refuseExtraction(QString::fromUtf8(archive_error_string(reader.get())));
                written += int64_t(size);
                if (written > archive_entry_size(entry))
                    refuseExtraction(QStringLiteral("the archive is larger than allowed"));
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    refuseExtraction(QString::fromUtf8(archive_error_string(writer.get())));
                writeback.reached(offset + la_int64_t(size));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            refuseExtraction(QString::fromUtf8(archive_error_string(writer.get())));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        refuseExtraction(QString::fromUtf8(archive_error_string(writer.get())));
    // Everything unpacked reaches the disk before the swap can exchange it in: one flush of the
    // file system costs far less than a flush per file. A release whose flush failed is not
    // staged, since it may not be whole after a crash.
    const int folder = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = folder >= 0 && ::syncfs(folder) == 0;
    if (folder >= 0)
        ::close(folder);
    if (!flushed)
        refuseExtraction(QStringLiteral("the unpacked release could not be written to the disk"));
}

} // namespace qs::ReleaseArchive
