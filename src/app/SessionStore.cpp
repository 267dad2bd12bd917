/*
 * Moves the session between the user defaults and its snapshot structs, and picks a folder to show
 * for a saved path. Loading parses the stored bytes, decodes them strictly, then repairs what
 * decoding leaves unchecked, so a caller gets either nothing or groups that have tabs and a valid
 * selection. Resolving tries the folder, then its volume, then its ancestors, then Home, asking
 * the usability test passed in.
 */
#include "app/SessionStore.h"

#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/JsonCoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qs::SessionStore {

bool isUsableFolder(const FileURL& url)
{
    FileSystem& fileSystem = FileSystem::current();
    struct stat status {};
    const auto statAt = [&](int dirFd, const char* relative) { return fileSystem.statAt(dirFd, relative, &status, 0); };
    const auto readable = [&](const char* path) { return fileSystem.access(path, R_OK); };
    // The order matters: status holds the folder's mode only once statAt has succeeded. Read
    // access is asked separately, because stat also succeeds on a directory whose contents the
    // user may not list.
    return LongPath::at(url.path(), statAt) == 0 && S_ISDIR(status.st_mode) && LongPath::byPath(url.path(), readable) == 0;
}

std::optional<SessionSnapshot> load(const Defaults& defaults)
{
    const std::optional<QByteArray> data = defaults.dataValue(defaultsKey);
    if (!data)
        return std::nullopt;
    const auto json = JsonCoding::parse(*data);
    if (!json)
        return std::nullopt;
    SessionSnapshot session;
    try {
        session = SessionSnapshot::fromJson(*json);
    } catch (const JsonCoding::DecodingError&) {
        return std::nullopt; // an unreadable record is no saved session
    }
    // Must come before the clamp: a group without tabs would give it an upper bound of -1.
    std::erase_if(session.groups, [](const TabGroupSnapshot& group) { return group.tabs.empty(); });
    // With three tabs, a stored 7 becomes 2 and a stored -1 becomes 0.
    for (TabGroupSnapshot& group : session.groups)
        group.selected = std::min(std::max<int64_t>(group.selected, 0), int64_t(group.tabs.size()) - 1);
    if (session.groups.empty())
        return std::nullopt;
    return session;
}

void save(const SessionSnapshot& snapshot, Defaults& defaults)
{
    if (snapshot.groups.empty())
        return;
    const std::string text = JsonCoding::serialize(snapshot.toJson());
    // Written to the file on the defaults' writer thread, not here: a save runs on the main
    // thread shortly after every navigation, and the file is written once more at quit.
    defaults.set(defaultsKey, QByteArray::fromStdString(text));
}

namespace {

QString quoted(const FileURL& folder)
{
    return QStringLiteral("\u201C") + folder.displayString() + QStringLiteral("\u201D");
}

} // namespace

Resolution resolve(const std::string& path, const FileURL& home, const UsableFolderTest& isUsable,
    const std::vector<FileURL>& mountRoots)
{
    const FileURL asked = FileURL::fromPath(path, true).standardized().asDirectory();
    if (isUsable(asked))
        return {asked, std::nullopt};

    // Tested before the climb, which could otherwise settle on a folder outside the missing volume
    // and give the wrong reason. When the volume root is usable, only the folder is gone and the
    // climb goes ahead.
    if (const auto volume = MountRoots::volumeRoot(asked, mountRoots); volume && !isUsable(*volume))
        return onDisconnectedDrive(asked, home);

    // For /srv/a/b this tries /srv/a, then /srv, and ends at "/" without testing it.
    for (FileURL candidate = asked.deletingLastPathComponent().asDirectory(); !candidate.isRoot();
         candidate = candidate.deletingLastPathComponent().asDirectory()) {
        if (!MountRoots::isMountRootOrAbove(candidate, mountRoots) && isUsable(candidate)) {
            return {candidate,
                quoted(asked) + QStringLiteral(" is no longer available. Showing ") + candidate.lastPathComponentDisplay()
                    + QStringLiteral(" instead.")};
        }
    }
    return {home, quoted(asked) + QStringLiteral(" is no longer available. Showing Home instead.")};
}

Resolution onDisconnectedDrive(const FileURL& folder, const FileURL& home)
{
    // Standardised here as well, so that a direct call quotes the folder in the same form as one
    // from resolve().
    const FileURL asked = folder.standardized().asDirectory();
    return {home, quoted(asked) + QStringLiteral(" is on a drive that is not connected. Showing Home instead.")};
}

} // namespace qs::SessionStore
