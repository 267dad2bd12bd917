/*
 * Decides from path text alone whether a location belongs to the user's Trash. Both public
 * questions split the standardized path into parts and hand them to one test for a trash folder
 * itself; one repeats that test for each parent in turn, the other allows a single "files" step
 * below.
 */
#include "operations/TrashFolders.h"

#include <string>
#include <vector>

namespace qs::TrashFolders {

namespace {

// The freedesktop.org names: the folder of trashed items inside a trash folder, and the
// per-volume trash folders (".Trash-$uid", or "$uid" inside a shared ".Trash").
constexpr const char* kFilesFolder = "files";
constexpr const char* kSharedTrash = ".Trash";

bool isTrashFolder(const std::vector<std::string>& parts, const std::string& homeTrash, const std::string& uid)
{
    std::string path;
    for (const std::string& part : parts)
        path += "/" + part;
    if (path == homeTrash)
        return true;
    const size_t count = parts.size();
    // With uid 1000, /media/usb/.Trash-1000 matches; the folders above are not compared, so the
    // name counts at any depth.
    if (count >= 1 && parts[count - 1] == std::string(kSharedTrash) + "-" + uid)
        return true;
    return count >= 2 && parts[count - 1] == uid && parts[count - 2] == kSharedTrash;
}

std::vector<std::string> componentsOf(const FileURL& url)
{
    std::vector<std::string> parts;
    // The root part is left out because isTrashFolder puts a "/" before every part itself.
    for (const std::string& part : url.standardized().pathComponents())
        if (part != "/" && !part.empty())
            parts.push_back(part);
    return parts;
}

} // namespace

bool isInsideTrash(const FileURL& url, const FileURL& homeTrash, uint32_t uid)
{
    std::vector<std::string> parts = componentsOf(url);
    const std::string home = homeTrash.standardized().path();
    const std::string user = std::to_string(uid);
    while (!parts.empty()) {
        if (isTrashFolder(parts, home, user))
            return true;
        // For /media/usb/.Trash-1000/files/a, "a" and "files" are dropped before a match.
        parts.pop_back();
    }
    return false;
}

bool isTrash(const FileURL& folder, const FileURL& homeTrash, uint32_t uid)
{
    std::vector<std::string> parts = componentsOf(folder);
    const std::string home = homeTrash.standardized().path();
    const std::string user = std::to_string(uid);
    if (isTrashFolder(parts, home, user))
        return true;
    if (parts.empty() || parts.back() != kFilesFolder)
        return false;
    parts.pop_back();
    return isTrashFolder(parts, home, user);
}

} // namespace qs::TrashFolders
