/*
 * Tests each place twice, as given and with its folder's links resolved, against the home trash
 * both as reported and resolved, so a trash reached through a link is recognised in either
 * spelling.
 */
#include "operations/TrashPlaces.h"

#include "operations/TrashFolders.h"

namespace qs {

TrashPlaces::TrashPlaces() : trash_(Trash::current().locations()), resolvedHome_(trash_.homeTrash.resolvingSymlinks()) { }

// Resolves only the folder above the place: a symbolic link is judged by where it lies, not by
// what it points to. Siblings share one cached resolution.
FileURL TrashPlaces::resolved(const FileURL& place)
{
    const FileURL folder = place.deletingLastPathComponent();
    auto found = resolvedFolders_.find(folder.path());
    if (found == resolvedFolders_.end())
        found = resolvedFolders_.emplace(folder.path(), folder.resolvingSymlinks()).first;
    return found->second.appendingPathComponent(place.lastPathComponent());
}

bool TrashPlaces::inside(const FileURL& place)
{
    const auto test = [&](const FileURL& url) {
        return TrashFolders::isInsideTrash(url, trash_.homeTrash, uint32_t(trash_.uid))
            || TrashFolders::isInsideTrash(url, resolvedHome_, uint32_t(trash_.uid));
    };
    return test(place) || test(resolved(place));
}

bool TrashPlaces::isTrashItself(const FileURL& place)
{
    const auto test = [&](const FileURL& url) {
        return TrashFolders::isTrash(url, trash_.homeTrash, uint32_t(trash_.uid))
            || TrashFolders::isTrash(url, resolvedHome_, uint32_t(trash_.uid));
    };
    return test(place) || test(resolved(place));
}

} // namespace qs
