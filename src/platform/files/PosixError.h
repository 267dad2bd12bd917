#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace qs {

// Throws the POSIX error for errnum (EIO when the number is no POSIX error code).
[[noreturn]] void throwPosixError(int errnum, const std::string& path = {});

} // namespace qs
