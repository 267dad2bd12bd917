#include "platform/files/PosixError.h"

#include <cerrno>

namespace qs {

namespace {
// errno values on Linux stop below this (EHWPOISON is 133).
constexpr int kLargestErrno = 133;
}

void throwPosixError(int errnum, const std::string& path)
{
    if (errnum <= 0 || errnum > kLargestErrno)
        errnum = EIO;
    throw Error::posix(errnum, path);
}

} // namespace qs
