#include "platform/foundation/Error.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace qs {

Error::Error(QString domain, int code, QString message)
    : domain_(std::move(domain)), code_(code), message_(std::move(message)), what_(message_.toStdString())
{
}

Error::Error(QString domain, int code, QString message, const Error& underlying)
    : Error(std::move(domain), code, std::move(message))
{
    underlying_ = std::make_shared<const Error>(underlying);
}

Error Error::posix(int errnum, const std::string& path)
{
    // The kernel refuses a whole path of PATH_MAX bytes or more with the error of a name too
    // long, however short the names in it: said as it is, the user would shorten the wrong name.
    const bool tooDeep = errnum == ENAMETOOLONG && path.size() >= PATH_MAX;
    Error error(posixDomain, errnum,
                tooDeep ? QStringLiteral("The folder is too deep: a path inside it is longer than the 4,096 bytes the "
                                         "system lets an application use.")
                        : QString::fromLocal8Bit(std::strerror(errnum)));
    if (!path.empty())
        error.path_ = path;
    return error;
}

Error& Error::withPath(std::string path)
{
    path_ = std::move(path);
    return *this;
}

std::optional<int> Error::posixCode() const
{
    for (const Error* e = this; e; e = e->underlying())
        if (e->domain() == posixDomain)
            return e->code();
    return std::nullopt;
}

const char* Error::what() const noexcept
{
    return what_.c_str();
}

} // namespace qs
