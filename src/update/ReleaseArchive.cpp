#include "update/ReleaseArchive.h"

#include "update/ReleaseManifest.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <memory>
#include <set>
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

} // namespace

void extract(int fd, const std::string& destination, const Limits& limits)
{
    // Entries are written at destination + their checked relative path: the destination must
    // be a real path, since no link may be passed through on the way.
    ::lseek(fd, 0, SEEK_SET);
    std::unique_ptr<archive, ArchiveReaderDeleter> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open_fd(reader.get(), fd, 1 << 16) != ARCHIVE_OK)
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
        archive_entry_set_pathname(entry, (destination + "/" + relative).c_str());
        archive_entry_set_uid(entry, ::getuid());
        archive_entry_set_gid(entry, ::getgid());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            refuseExtraction(QString::fromUtf8(archive_error_string(writer.get())));
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int64_t written = 0;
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
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            refuseExtraction(QString::fromUtf8(archive_error_string(writer.get())));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        refuseExtraction(QString::fromUtf8(archive_error_string(writer.get())));
    // Everything unpacked reaches the disk before the swap can exchange it in: one flush of the
    // file system costs far less than a flush per file.
    const int folder = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::syncfs(folder);
        ::close(folder);
    }
}

} // namespace qs::ReleaseArchive
