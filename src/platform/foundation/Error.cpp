#include "platform/foundation/Error.h"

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
    Error error(posixDomain, errnum, QString::fromLocal8Bit(std::strerror(errnum)));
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
