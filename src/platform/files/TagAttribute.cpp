#include "platform/files/TagAttribute.h"

#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"

#include <atomic>
#include <cerrno>
#include <vector>

#include <sys/xattr.h>

namespace qs::TagAttribute {

namespace {

// Tag lists are short; one read into a buffer this size answers almost every item with a
// single system call, and longer values fall back to asking for the size first.
constexpr size_t inlineBufferSize = 1024;

// The value can grow between the size query and the read when another program writes tags
// at the same moment; a few retries cover that without looping forever.
constexpr int storedReadAttempts = 3;

// Kernels before 6.13 cannot read an attribute relative to a folder (ENOSYS), and a sandbox's
// filter of system calls that does not know the call may refuse it (EPERM, which reading a
// user attribute never answers otherwise). The first read that learns so sends the later ones
// by path, until another file system is installed: the answer came through that seam. Holds
// installCount() + 1 from then on, 0 before.
std::atomic<unsigned> relativeReadsMissingSince {0};

bool relativeReadsMissing()
{
    return relativeReadsMissingSince.load(std::memory_order_relaxed) == FileSystem::installCount() + 1;
}

StoredTags failedRead(int error)
{
    StoredTags stored;
    stored.error = error;
    return stored;
}

} // namespace

StoredTags parseStored(const QByteArray& value)
{
    StoredTags stored;
    for (const QByteArray& piece : value.split(',')) {
        const QString name = QString::fromUtf8(piece).trimmed();
        if (name.isEmpty())
            continue;
        stored.names.push_back(name);
        stored.entries.push_back(piece);
    }
    return stored;
}

QStringList parse(const QByteArray& value)
{
    return parseStored(value).names;
}

QByteArray format(const QStringList& names)
{
    return format(names, {});
}

QByteArray format(const QStringList& names, const StoredTags& previous)
{
    std::vector<bool> used(size_t(previous.names.size()), false);
    auto storedForm = [&](const QString& tag) {
        for (qsizetype i = 0; i < previous.names.size() && i < previous.entries.size(); ++i) {
            if (!used[size_t(i)] && previous.names[i] == tag) {
                used[size_t(i)] = true;
                return previous.entries[i];
            }
        }
        return tag.toUtf8();
    };
    QByteArrayList entries;
    for (const QString& tag : names)
        entries.push_back(storedForm(tag));
    return entries.join(',');
}

std::optional<QStringList> read(const std::string& path)
{
    char buffer[inlineBufferSize];
    const ssize_t length
        = LongPath::byPath(path, [&](const char* reachable) { return ::lgetxattr(reachable, name, buffer, sizeof buffer); });
    if (length >= 0)
        return parse(QByteArray(buffer, qsizetype(length)));
    if (errno != ERANGE)
        return std::nullopt;
    const auto value = readExtendedAttribute(path, name);
    if (!value)
        return std::nullopt;
    return parse(*value);
}

std::optional<QStringList> readAt(int folderFd, const char* entry, const std::string& path)
{
    if (!relativeReadsMissing()) {
        char buffer[inlineBufferSize];
        const ssize_t length = FileSystem::current().getXattrRelative(folderFd, entry, name, buffer, sizeof buffer);
        if (length >= 0)
            return parse(QByteArray(buffer, qsizetype(length)));
        if (errno == ENOSYS || errno == EPERM)
            relativeReadsMissingSince.store(FileSystem::installCount() + 1, std::memory_order_relaxed);
        else if (errno != ERANGE)
            return std::nullopt;
    }
    // A long value is read by path, with its size asked first.
    return read(path);
}

StoredTags readStored(const std::string& path)
{
    FileSystem& fs = FileSystem::current();
    for (int attempt = 0; attempt < storedReadAttempts; ++attempt) {
        const ssize_t size
            = LongPath::byPath(path, [&](const char* reachable) { return fs.getXattrAt(reachable, name, nullptr, 0); });
        if (size < 0)
            return errno == ENODATA ? StoredTags {} : failedRead(errno);
        QByteArray value(qsizetype(size), '\0');
        const ssize_t length = LongPath::byPath(
            path, [&](const char* reachable) { return fs.getXattrAt(reachable, name, value.data(), size_t(size)); });
        if (length >= 0) {
            value.truncate(qsizetype(length));
            return parseStored(value);
        }
        if (errno == ENODATA) // removed between the two calls
            return {};
        if (errno != ERANGE)
            return failedRead(errno);
    }
    return failedRead(ERANGE);
}

int write(const std::string& path, const QStringList& names, const StoredTags& previous)
{
    FileSystem& fs = FileSystem::current();
    if (names.isEmpty()) {
        if (LongPath::byPath(path, [&](const char* reachable) { return fs.removeXattrAt(reachable, name); }) == 0
            || errno == ENODATA)
            return 0;
        return errno;
    }
    const QByteArray value = format(names, previous);
    const int written = LongPath::byPath(path, [&](const char* reachable) {
        return fs.setXattrAt(reachable, name, value.constData(), size_t(value.size()), 0);
    });
    return written == 0 ? 0 : errno;
}

} // namespace qs::TagAttribute
