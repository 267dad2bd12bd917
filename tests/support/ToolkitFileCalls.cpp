// The C library's file calls as the toolkit makes them, seen by the GUI-thread disk guard.
//
// A test program defines these functions itself, so the dynamic linker binds the toolkit's
// calls to them ahead of the C library's (and the sanitizers'); each reports to the guard and
// then calls the next definition in the search order. Only calls with a frame of one of the
// toolkit's file classes on their stack are recorded: the program's own calls are judged at
// its seams, and the toolkit's reading of fonts and its platform plug-in at start-up is none
// of the program's doing.
#include "support/ToolkitFileCalls.h"

#include "platform/foundation/GuiThreadDiskGuard.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdarg>
#include <string>

namespace {

// Frames of the toolkit's classes that read the disk for the program.
bool isToolkitFileFrame(const std::string& name)
{
    for (const char* marker : {"QFileInfo::", "QDir::", "QDirIterator::", "QFile::", "QFileDevice::", "QStorageInfo::",
             "QTemporaryFile", "QSaveFile::", "QLockFile::", "QFileSystemWatcher::"}) {
        if (name.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

void seen(const char* call)
{
    qs::GuiThreadDiskGuard::checkThrough(call, isToolkitFileFrame);
}

// The next definition of the function after this program's own.
template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* status) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
    seen("statx");
    return real(dirFd, path, flags, mask, status);
}

int stat(const char* path, struct stat* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    seen("stat");
    return real(path, status);
}

int stat64(const char* path, struct stat64* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
    seen("stat");
    return real(path, status);
}

int lstat64(const char* path, struct stat64* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat64*)>("lstat64");
    seen("lstat");
    return real(path, status);
}

int access(const char* path, int mode) noexcept
{
    static const auto real = next<int (*)(const char*, int)>("access");
    seen("access");
    return real(path, mode);
}

int open64(const char* path, int flags, ...)
{
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    seen("open");
    return real(path, flags, mode);
}

DIR* opendir(const char* path)
{
    static const auto real = next<DIR* (*)(const char*)>("opendir");
    seen("opendir");
    return real(path);
}

char* realpath(const char* path, char* resolved) noexcept
{
    static const auto real = next<char* (*)(const char*, char*)>("realpath");
    seen("realpath");
    return real(path, resolved);
}

ssize_t readlink(const char* path, char* buffer, size_t size) noexcept
{
    static const auto real = next<ssize_t (*)(const char*, char*, size_t)>("readlink");
    seen("readlink");
    return real(path, buffer, size);
}

int statvfs64(const char* path, struct statvfs64* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct statvfs64*)>("statvfs64");
    seen("statvfs");
    return real(path, status);
}

} // extern "C"

namespace qs::test {

void watchToolkitFileCalls()
{
    // Nothing to set up: the definitions above are in place once this file is linked in,
    // which calling this makes sure of.
}

} // namespace qs::test
