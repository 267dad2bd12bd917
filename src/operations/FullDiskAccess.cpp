#include "operations/FullDiskAccess.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Trash.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>

namespace qs::FullDiskAccess {

bool isGranted(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    // One entry answers whether the folder can be listed; reading all of a large Trash would
    // only take longer to give the same answer.
    std::vector<std::string> names;
    if (directory.isOpen() && fs.readDirectoryHead(directory.get(), names, 1) == 0)
        return true;
    return errno != EACCES && errno != EPERM;
}

QUrl settingsURL()
{
    const FileURL holder = Trash::current().locations().homeTrash.deletingLastPathComponent();
    return QUrl::fromLocalFile(QString::fromStdString(holder.path()));
}

} // namespace qs::FullDiskAccess
