#include "platform/files/LongPath.h"

namespace qs::LongPath {

namespace {

constexpr int walkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The longest prefix of `rest` that ends before a slash and fits the kernel's limit: where the
// next step of the walk stops. Zero when not even the first name fits.
size_t stepLength(std::string_view rest)
{
    if (!isTooLong(rest))
        return rest.size();
    const size_t slash = rest.rfind('/', PATH_MAX - 1);
    return slash == std::string_view::npos ? 0 : slash;
}

} // namespace

int openFolder(std::string_view path)
{
    FileSystem& fs = FileSystem::current();
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // The first step is taken from where the path starts (the root or the working folder),
    // each further one from the folder the step before opened.
    FileDescriptor folder;
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t length = stepLength(rest);
        if (length == 0) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string step(rest.substr(0, length));
        FileDescriptor next(fs.openAt(folder.isOpen() ? folder.get() : AT_FDCWD, step.c_str(), walkFlags));
        if (!next.isOpen()) {
            const int error = errno;
            folder.reset();
            errno = error;
            return -1;
        }
        folder = std::move(next);
        rest.remove_prefix(length);
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
    }
    return folder.release();
}

Anchor anchor(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view(".")
        : slash == 0                                                ? std::string_view("/")
                                                                    : path.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    Anchor anchored;
    anchored.folder = FileDescriptor(openFolder(folder));
    anchored.name = name.empty() ? std::string_view(".") : name;
    return anchored;
}

} // namespace qs::LongPath
