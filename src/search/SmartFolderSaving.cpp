// Writing a smart-folder file: folders made as needed, then the file written whole.
#include "search/SmartFolder.h"

#include "platform/files/FileSystem.h"
#include "platform/files/WholeFileWrite.h"
#include "platform/foundation/Error.h"

#include <fcntl.h>

namespace qs {

namespace {

// Creates the folder and the missing folders above it.
void makeSmartFolderFolders(const std::string& path)
{
    FileSystem& files = FileSystem::current();
    std::string made;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        made = path.substr(0, slash == std::string::npos ? path.size() : slash);
        if (files.mkdirAt(AT_FDCWD, made.c_str(), 0755) != 0 && errno != EEXIST)
            throw Error::posix(errno, made);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
}

} // namespace

void SmartFolder::makeFolder(const FileURL& folder)
{
    makeSmartFolderFolders(folder.path());
}

void SmartFolder::save(const FileURL& url, const QByteArray& contents)
{
    makeSmartFolderFolders(url.deletingLastPathComponent().path());
    writeWholeFile(url, contents);
}

} // namespace qs
