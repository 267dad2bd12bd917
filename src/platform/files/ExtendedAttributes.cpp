/*
 * Reads, writes and removes extended attributes, reporting failure by return value rather than by
 * exception. SystemAttributeReader offers the raw size and read calls behind an interface, while
 * readExtendedAttribute joins the same two steps into one call that copes with a value changing in
 * between.
 */
#include "platform/files/ExtendedAttributes.h"

#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"

#include <cerrno>
#include <sys/xattr.h>

namespace qs {

namespace {

class SystemAttributeReader final : public ExtendedAttributeReader {
public:
    // A null buffer with capacity 0 asks for the value's length without copying it.
    ssize_t size(const std::string& path, const std::string& name, bool followLinks) const override
    {
        return followLinks ? ::getxattr(path.c_str(), name.c_str(), nullptr, 0)
                           : FileSystem::current().getXattrAt(path.c_str(), name.c_str(), nullptr, 0);
    }
    ssize_t read(const std::string& path, const std::string& name, char* buffer, size_t capacity,
        bool followLinks) const override
    {
        return followLinks ? ::getxattr(path.c_str(), name.c_str(), buffer, capacity)
                           : FileSystem::current().getXattrAt(path.c_str(), name.c_str(), buffer, capacity);
    }
};

// Attributes change between the size query and the read; a few retries cover a writer
// racing with us without looping forever.
constexpr int readAttempts = 3;

} // namespace

const ExtendedAttributeReader& ExtendedAttributeReader::system()
{
    static const SystemAttributeReader reader;
    return reader;
}

std::optional<QByteArray> readExtendedAttribute(const std::string& path, const std::string& name)
{
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        const ssize_t size = LongPath::byPath(
            path, [&](const char* reachable) { return FileSystem::current().getXattrAt(reachable, name.c_str(), nullptr, 0); });
        if (size < 0)
            return std::nullopt;
        QByteArray value(qsizetype(size), '\0');
        const ssize_t read = LongPath::byPath(path, [&](const char* reachable) {
            return FileSystem::current().getXattrAt(reachable, name.c_str(), value.data(), size_t(size));
        });
        if (read >= 0) {
            // The value may have shrunk since the size query: 10 bytes allocated and 4 read leave
            // 4.
            value.truncate(qsizetype(read));
            return value;
        }
        // ERANGE means the value outgrew the buffer, so the loop asks for the size again; other
        // errors would not be cured by a retry.
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

int writeExtendedAttribute(const std::string& path, const std::string& name, const QByteArray& value)
{
    // Flags of 0 create the attribute or replace its value, and the l variant acts on a symbolic
    // link itself, not its target.
    return ::lsetxattr(path.c_str(), name.c_str(), value.constData(), size_t(value.size()), 0) == 0 ? 0 : errno;
}

int removeExtendedAttribute(const std::string& path, const std::string& name)
{
    // Removing an attribute that is not there returns ENODATA, so callers who don't mind must
    // accept that value.
    return ::lremovexattr(path.c_str(), name.c_str()) == 0 ? 0 : errno;
}

} // namespace qs
