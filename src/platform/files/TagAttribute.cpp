#include "platform/files/TagAttribute.h"

#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileSystem.h"

#include <cerrno>
#include <sys/xattr.h>

namespace qs::TagAttribute {

namespace {

// Tag lists are short; one read into a buffer this size answers almost every item with a
// single system call, and longer values fall back to asking for the size first.
constexpr size_t inlineBufferSize = 1024;

// The value can grow between the size query and the read when another program writes tags
// at the same moment; a few retries cover that without looping forever.
constexpr int storedReadAttempts = 3;

} // namespace

QStringList parse(const QByteArray& value)
{
    QStringList names;
    for (const QByteArray& piece : value.split(',')) {
        const QString name = QString::fromUtf8(piece).trimmed();
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}

QByteArray format(const QStringList& names)
{
    return names.join(QLatin1Char(',')).toUtf8();
}

std::optional<QStringList> read(const std::string& path)
{
    char buffer[inlineBufferSize];
    const ssize_t length = ::lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    if (length >= 0)
        return parse(QByteArray(buffer, qsizetype(length)));
    if (errno != ERANGE)
        return std::nullopt;
    const auto value = readExtendedAttribute(path, name);
    if (!value)
        return std::nullopt;
    return parse(*value);
}

StoredTags readStored(const std::string& path)
{
    FileSystem& fs = FileSystem::current();
    for (int attempt = 0; attempt < storedReadAttempts; ++attempt) {
        const ssize_t size = fs.getXattrAt(path.c_str(), name, nullptr, 0);
        if (size < 0)
            return errno == ENODATA ? StoredTags {} : StoredTags {{}, errno};
        QByteArray value(qsizetype(size), '\0');
        const ssize_t length = fs.getXattrAt(path.c_str(), name, value.data(), size_t(size));
        if (length >= 0) {
            value.truncate(qsizetype(length));
            return {parse(value), 0};
        }
        if (errno == ENODATA) // removed between the two calls
            return {};
        if (errno != ERANGE)
            return {{}, errno};
    }
    return {{}, ERANGE};
}

int write(const std::string& path, const QStringList& names)
{
    FileSystem& fs = FileSystem::current();
    if (names.isEmpty()) {
        if (fs.removeXattrAt(path.c_str(), name) == 0 || errno == ENODATA)
            return 0;
        return errno;
    }
    const QByteArray value = format(names);
    return fs.setXattrAt(path.c_str(), name, value.constData(), size_t(value.size()), 0) == 0 ? 0 : errno;
}

} // namespace qs::TagAttribute
