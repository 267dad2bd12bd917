/*
 * Builds the list of folders that hold volumes and places URLs against it. standard() finds the
 * user name and hands it to forUser(); the resulting list is passed by the caller to the two
 * queries, which keep no state of their own.
 */
#include "platform/files/MountRoots.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qs::MountRoots {

namespace {

std::string currentUserName()
{
    // An empty USER counts as unset, so the lookup falls through to the effective user's entry.
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return entry->pw_name;
    return {};
}

} // namespace

std::vector<FileURL> standard()
{
    return forUser(currentUserName());
}

std::vector<FileURL> forUser(const std::string& userName)
{
    std::vector<FileURL> roots = {FileURL::fromPath(std::string("/Volumes"), true)};
    // A name with a "/" would not name one folder; such a user gets no per-user roots.
    if (!userName.empty() && userName.find('/') == std::string::npos && userName != "." && userName != "..") {
        roots.push_back(FileURL::fromPath("/media/" + userName, true));
        roots.push_back(FileURL::fromPath("/run/media/" + userName, true));
    }
    roots.push_back(FileURL::fromPath(std::string("/mnt"), true));
    return roots;
}

std::optional<FileURL> volumeRoot(const FileURL& url, const std::vector<FileURL>& roots)
{
    const std::vector<std::string> components = url.pathComponents();
    std::optional<FileURL> best;
    size_t bestDepth = 0;
    for (const FileURL& root : roots) {
        if (!root.isAncestorOf(url))
            continue;
        const size_t depth = root.pathComponents().size();
        if (best && depth <= bestDepth)
            continue; // a root nested in another (none today) takes precedence
        // Both component lists are counted alike, so index depth is the first name below the root:
        // for /media/ann and /media/ann/USB/a the answer is /media/ann/USB. A url equal to the
        // root would index past the end, so isAncestorOf() must be strict.
        best = root.appendingPathComponent(components[depth], true);
        bestDepth = depth;
    }
    return best;
}

bool isMountRootOrAbove(const FileURL& url, const std::vector<FileURL>& roots)
{
    for (const FileURL& root : roots) {
        if (root.path() == url.path() || url.isAncestorOf(root))
            return true;
    }
    return false;
}

} // namespace qs::MountRoots
