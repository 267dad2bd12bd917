/*
 * Describes a tree as sorted text entries, so that two snapshots can be compared with ==. The walk
 * starts at the root, describes a link itself instead of following it, and lists folders through
 * folderEntries(), which the name helpers below share. Nothing here reports an error: what can't
 * be read is left out or described as empty.
 */
#include "support/TreeSnapshot.h"

#include "operations/StagingFolders.h"

#include "support/TempDir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace qs::test {

namespace {

std::string attributes(const std::string& path)
{
    // Linux limits both a name list and a single value to 65536 bytes, so one call with a buffer
    // of this size is enough.
    std::vector<char> list(65536);
    const ssize_t size = ::llistxattr(path.c_str(), list.data(), list.size());
    std::string text;
    // The names lie back to back, each ended by a NUL: for "user.a" and "user.bc" `start` goes 0,
    // 7, 15. A failed call gives -1 and the loop never runs.
    for (ssize_t start = 0; size > 0 && start < size;) {
        const std::string name(list.data() + start);
        start += ssize_t(name.size()) + 1;
        if (name.rfind("user.", 0) != 0)
            continue;
        std::vector<char> value(65536);
        const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        text += name + "=" + std::string(value.data(), size_t(std::max<ssize_t>(length, 0))) + ";";
    }
    return text;
}

void describe(const std::string& root, const std::string& relative, bool withTimes, TreeSnapshot& out)
{
    const std::string path = root + relative;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return;
    std::string text = "mode=" + std::to_string(status.st_mode);
    // A folder's own time changes whenever an entry is added or removed, so folders and links are
    // described without one.
    if (withTimes && !S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode))
        text += " mtime=" + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    // std::hash promises equal results only within one run of the program, so snapshots must not
    // be stored and compared later.
    if (S_ISREG(status.st_mode))
        text += " data=" + std::to_string(std::hash<std::string>()(readFile(path)));
    if (S_ISLNK(status.st_mode)) {
        // readlink() writes no terminator; the returned length alone tells where the target ends.
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(size_t(std::max<ssize_t>(length, 0)));
        text += " link=" + target;
    } else {
        text += " xattr=" + attributes(path);
    }
    out[relative] = text;
    // Keys grow from the root's "" to "/a" and "/a/b". `isDir` is not used: the lstat() of each
    // child decides what it is.
    if (S_ISDIR(status.st_mode))
        for (const auto& [name, isDir] : folderEntries(path))
            describe(root, relative + "/" + name, withTimes, out);
}

} // namespace

TreeSnapshot snapshotTree(const std::string& path, bool withTimes)
{
    TreeSnapshot snapshot;
    describe(path, "", withTimes, snapshot);
    return snapshot;
}

std::map<std::string, bool> folderEntries(const std::string& path)
{
    std::map<std::string, bool> names;
    DIR* folder = ::opendir(path.c_str());
    if (!folder)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // A link to a folder has the type of a link and so maps to false.
        if (name != "." && name != "..")
            names[name] = entry->d_type == DT_DIR;
    }
    ::closedir(folder);
    return names;
}

std::set<std::string> visibleNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& [name, isDirectory] : folderEntries(folder))
        if (!StagingFolders::isStagingName(name))
            names.insert(name);
    return names;
}

size_t stagingCount(const std::string& folder)
{
    // Reads the folder twice, so its entries must not change meanwhile. Five entries of which
    // three are visible give 2.
    return folderEntries(folder).size() - visibleNames(folder).size();
}

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace qs::test
