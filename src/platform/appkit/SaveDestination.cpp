/*
 * Turns typed text into a destination in two stages: resolve() works out the path, then examine()
 * asks the disk and sets the standing that refusal() puts into words. The standing is a snapshot,
 * so the disk may have changed by the time of the write.
 */
#include "platform/appkit/SaveDestination.h"

#include "platform/files/FileSystem.h"
#include "platform/foundation/TildeExpansion.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qs {

FileURL SaveDestination::resolve(const std::string& typed, const FileURL& shown)
{
    const std::string expanded = TildeExpansion::expandingTildeInPath(typed);
    // The emptiness test comes first because front() on an empty string is undefined. With
    // “/home/u” shown, “a/../b.txt” takes the second return and becomes “/home/u/b.txt”.
    if (!expanded.empty() && expanded.front() == '/')
        return FileURL::fromPath(expanded).standardized();
    // Inside the folder shown, never the process's working folder.
    return FileURL::fromPath(shown.path() + "/" + expanded).standardized();
}

SaveDestination SaveDestination::examine(const std::string& typed, const FileURL& shown)
{
    SaveDestination destination {resolve(typed, shown)};
    FileSystem& files = FileSystem::current();
    struct stat status {};
    // Flags of 0 follow a symbolic link, so a link is judged by what it points to.
    if (files.statAt(AT_FDCWD, destination.file.c_str(), &status, 0) == 0) {
        destination.standing = S_ISREG(status.st_mode) ? Standing::file
            : S_ISDIR(status.st_mode)                  ? Standing::folder
                                                       : Standing::special;
        return destination;
    }
    // Nothing there: the folder it would go in decides. A folder that exists but refuses the
    // write is left to the write, which says why.
    const FileURL folder = destination.file.deletingLastPathComponent();
    // The mode is read only after a successful stat. For “/tmp/a.txt/b”, where “a.txt” is a
    // regular file, the first stat fails and this one finds no folder, giving noFolder. Otherwise
    // the standing keeps its initial value, free.
    if (files.statAt(AT_FDCWD, folder.c_str(), &status, 0) != 0 || !S_ISDIR(status.st_mode))
        destination.standing = Standing::noFolder;
    return destination;
}

std::optional<QString> SaveDestination::refusal() const
{
    const QString path = file.displayString();
    switch (standing) {
    case Standing::free:
    case Standing::file:
        return std::nullopt;
    case Standing::folder:
        return QStringLiteral("“%1” is a folder, so the file cannot be saved under its name. To save in it, "
                              "type its path with a “/” at the end.").arg(path);
    case Standing::special:
        return QStringLiteral("“%1” is not a regular file, so the file cannot be saved there.").arg(path);
    case Standing::noFolder:
        // Both values go into one arg() call, so a “%2” inside the path itself is not taken for
        // the second placeholder.
        return QStringLiteral("“%1” cannot be saved: there is no folder “%2”.")
            .arg(path, file.deletingLastPathComponent().displayString());
    }
    return std::nullopt;
}

} // namespace qs
