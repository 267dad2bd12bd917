#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace qs {

// Access to extended attributes of a byte path. Attribute names are the full Linux names
// ("user.xdg.tags"). The calls mirror getxattr(2): a size query and a read into a buffer,
// each either following a final symbolic link or not. Tests substitute a reader to produce
// sizes and failures no real file system gives.
class ExtendedAttributeReader {
public:
    virtual ~ExtendedAttributeReader() = default;
    // The value's size in bytes, or -1 with errno set.
    virtual ssize_t size(const std::string& path, const std::string& name, bool followLinks) const = 0;
    // Reads up to capacity bytes; the number read, or -1 with errno set.
    virtual ssize_t read(const std::string& path, const std::string& name, char* buffer, size_t capacity,
        bool followLinks) const = 0;

    // The reader backed by the kernel.
    static const ExtendedAttributeReader& system();
};

// The whole value of an attribute, without following a final link. Nothing when the
// attribute is missing or cannot be read.
std::optional<QByteArray> readExtendedAttribute(const std::string& path, const std::string& name);

// Sets an attribute without following a final link. Returns 0, or errno.
int writeExtendedAttribute(const std::string& path, const std::string& name, const QByteArray& value);
// Removes an attribute without following a final link. Returns 0, or errno.
int removeExtendedAttribute(const std::string& path, const std::string& name);

} // namespace qs
