#include "platform/files/TagAttribute.h"

#include "platform/files/ExtendedAttributes.h"

#include <cerrno>
#include <sys/xattr.h>

namespace qs::TagAttribute {

namespace {

// Tag lists are short; one read into a buffer this size answers almost every item with a
// single system call, and longer values fall back to asking for the size first.
constexpr size_t inlineBufferSize = 1024;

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

} // namespace qs::TagAttribute
