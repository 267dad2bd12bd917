#include "platform/files/ZipArchive.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"
#include "platform/foundation/Utf8.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <locale.h>

namespace qs::ZipArchive {

namespace {

// Data is read and handed to the archiver in steps of this size.
constexpr size_t kReadStep = 1 << 20;

// The archiver marks a name as UTF-8 (the zip flag readers decode it by) whenever the
// thread's locale is a UTF-8 one. A name that is not valid UTF-8 must not carry the mark: a
// strict reader then refuses the whole archive. So each header is written under a locale that
// says what its name is: UTF-8 for a valid name, the plain C locale for any other, whose bytes
// then go into the archive as they are. No character-set conversion is asked for, so no name
// is ever rewritten.
class NameLocale {
public:
    explicit NameLocale(const std::string& name)
    {
        const locale_t wanted = Utf8::isValid(name) ? locales().utf8 : locales().plain;
        if (wanted)
            previous_ = ::uselocale(wanted);
    }
    ~NameLocale()
    {
        if (previous_)
            ::uselocale(previous_);
    }
    NameLocale(const NameLocale&) = delete;
    NameLocale& operator=(const NameLocale&) = delete;

private:
    struct Locales {
        locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        locale_t plain = ::newlocale(LC_CTYPE_MASK, "C", locale_t(nullptr));
    };
    // Made once and kept for the process: any thread may write an archive.
    static const Locales& locales()
    {
        static const Locales shared;
        return shared;
    }
    locale_t previous_ = nullptr;
};

struct ArchiveCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFreer {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

class Writer {
public:
    explicit Writer(const FileURL& archivePath) : archive_(archive_write_new())
    {
        if (!archive_)
            throwPosixError(ENOMEM);
        archive_write_set_format_zip(archive_.get());
        check(archive_write_open_filename(archive_.get(), archivePath.c_str()));
    }

    void addTree(int dirFd, const std::string& relative, const std::string& fullPath)
    {
        FileSystem& fs = FileSystem::current();
        std::vector<std::string> names;
        if (fs.readDirectory(dirFd, names) != 0)
            throwPosixError(errno, fullPath);
        for (const std::string& name : names) {
            const std::string childRelative = relative.empty() ? name : relative + "/" + name;
            const std::string childPath = fullPath + "/" + name;
            struct stat status {};
            if (fs.statAt(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                throwPosixError(errno, childPath);
            if (S_ISDIR(status.st_mode)) {
                writeHeader(childRelative + "/", status, {});
                FileDescriptor child(fs.openAt(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
                if (!child.isOpen())
                    throwPosixError(errno, childPath);
                addTree(child.get(), childRelative, childPath);
            } else if (S_ISLNK(status.st_mode)) {
                std::string target(size_t(status.st_size) + 1, '\0');
                const ssize_t length = fs.readlinkAt(dirFd, name.c_str(), target.data(), target.size());
                if (length < 0)
                    throwPosixError(errno, childPath);
                target.resize(size_t(length));
                writeHeader(childRelative, status, target);
            } else if (S_ISREG(status.st_mode)) {
                FileDescriptor file(fs.openAt(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW));
                if (!file.isOpen())
                    throwPosixError(errno, childPath);
                writeHeader(childRelative, status, {});
                writeData(file.get(), childPath);
            }
            // Pipes, sockets and devices have no place in a zip archive.
        }
    }

    void finish() { check(archive_write_close(archive_.get())); }

private:
    void check(int status)
    {
        if (status >= ARCHIVE_WARN)
            return;
        const char* text = archive_error_string(archive_.get());
        throw Error(Error::posixDomain, archive_errno(archive_.get()) > 0 ? archive_errno(archive_.get()) : EIO,
                    text ? QString::fromLocal8Bit(text) : QStringLiteral("The archive could not be written."));
    }

    void writeHeader(const std::string& path, const struct stat& status, const std::string& linkTarget)
    {
        const NameLocale nameLocale(path);
        std::unique_ptr<archive_entry, EntryFreer> entry(archive_entry_new());
        archive_entry_copy_pathname(entry.get(), path.c_str());
        archive_entry_set_mode(entry.get(), status.st_mode);
        archive_entry_set_mtime(entry.get(), status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
        archive_entry_set_size(entry.get(), S_ISREG(status.st_mode) ? status.st_size : 0);
        if (S_ISLNK(status.st_mode)) {
            archive_entry_copy_symlink(entry.get(), linkTarget.c_str());
            archive_entry_set_size(entry.get(), 0);
        }
        check(archive_write_header(archive_.get(), entry.get()));
    }

    void writeData(int fd, const std::string& path)
    {
        if (buffer_.empty())
            buffer_.resize(kReadStep);
        for (;;) {
            const ssize_t count = FileSystem::current().read(fd, buffer_.data(), buffer_.size());
            if (count < 0)
                throwPosixError(errno, path);
            if (count == 0)
                return;
            if (archive_write_data(archive_.get(), buffer_.data(), size_t(count)) < 0)
                check(ARCHIVE_FATAL);
        }
    }

    std::unique_ptr<archive, ArchiveCloser> archive_;
    std::vector<char> buffer_;
};

} // namespace

void writeContents(const FileURL& folder, const FileURL& archivePath)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor root(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!root.isOpen())
        throwPosixError(errno, folder.path());
    // The archive must be new: nothing is ever replaced.
    FileDescriptor claim(fs.openAt(AT_FDCWD, archivePath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    if (!claim.isOpen())
        throwPosixError(errno, archivePath.path());
    claim.reset();
    Writer writer(archivePath);
    writer.addTree(root.get(), {}, folder.path());
    writer.finish();
}

} // namespace qs::ZipArchive
