/*
 * Merges application folders by path: a table maps a folder to the folders shown inside it, and
 * listing, name lookup and URL resolution go through overlay() to consult it. The table and the
 * desktop's folder list are built from the environment on first use and kept behind one mutex.
 * Lookups hand out copies, so listing a directory or making a folder happens with the mutex
 * released. The first desktop folder is special: it is the table key the others merge into, and
 * the one makeUserFolder() may create.
 */
#include "model/SystemApplications.h"

#include "platform/desktop/DesktopApplications.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileStatus.h"
#include "platform/files/FileSystem.h"
#include "platform/foundation/Error.h"

#include <QFile>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_set>

namespace qs::SystemApplications {

namespace {

std::vector<FileURL> desktopFoldersOfEnvironment()
{
    std::vector<FileURL> folders;
    // The order is the order of precedence, so a folder named twice keeps its first, more
    // important place. Standardizing first lets different spellings of one path compare equal.
    for (const QString& folder : DesktopApplicationIndex::Folders::fromEnvironment().applications) {
        FileURL url = FileURL::fromPath(QFile::encodeName(folder).toStdString(), true).standardized();
        if (std::find(folders.begin(), folders.end(), url) == folders.end())
            folders.push_back(std::move(url));
    }
    return folders;
}

OverlayTable systemOverlays(const std::vector<FileURL>& desktop)
{
    OverlayTable table {
        {"/Applications", {FileURL::fromPath(std::string("/System/Applications"), true)}},
        {"/Applications/Utilities", {FileURL::fromPath(std::string("/System/Applications/Utilities"), true)}},
    };
    // The first folder is the key and the rest are its overlays. With a single folder the list is
    // empty but the key still exists, so contents() answers with that folder's own entries rather
    // than nothing.
    if (!desktop.empty())
        table[desktop.front().path()] = std::vector<FileURL>(desktop.begin() + 1, desktop.end());
    return table;
}

// The table and the desktop's folders, made from the environment on first use.
struct Overlays {
    std::optional<std::vector<FileURL>> desktop;
    std::optional<OverlayTable> table;
};

// Guards both members of current.
std::mutex overlaysMutex;
Overlays current;

// The caller must hold overlaysMutex; locking here as well would deadlock, since lookUp() calls
// this under the lock. The reference points into current and may be used only while the lock is
// held.
const std::vector<FileURL>& desktopLocked()
{
    if (!current.desktop)
        current.desktop = desktopFoldersOfEnvironment();
    return *current.desktop;
}

// Returns a copy, so callers can read the disk after the lock is released while
// setOverlaysForTesting() replaces the table.
std::optional<std::vector<FileURL>> lookUp(const std::string& path)
{
    std::lock_guard lock(overlaysMutex);
    if (!current.table)
        current.table = systemOverlays(desktopLocked());
    const auto found = current.table->find(path);
    if (found == current.table->end())
        return std::nullopt;
    return found->second;
}

HiddenFiles hiddenFiles(bool showHidden)
{
    return showHidden ? HiddenFiles::include : HiddenFiles::skip;
}

std::vector<FileURL> listOrEmpty(const FileURL& folder, bool showHidden)
{
    // A failure becomes an empty list so that one unreadable folder does not take the other merged
    // folders' entries with it.
    try {
        return contentsOfDirectory(folder, hiddenFiles(showHidden));
    } catch (const Error&) {
        return {};
    }
}

std::vector<std::string> namesOrEmpty(const std::string& folder)
{
    std::vector<std::string> names;
    try {
        for (auto& entry : readDirectoryEntries(folder, HiddenFiles::include))
            names.push_back(std::move(entry.name));
    } catch (const Error&) {
    }
    return names;
}

// Makes the folder and the missing folders above it, private to the user.
bool makeFolders(const FileURL& folder)
{
    if (itemExists(folder.path()))
        return true;
    // Parents come first, because mkdir makes one level only. The recursion ends at the nearest
    // folder that exists, or at the root.
    if (!folder.isRoot() && !makeFolders(folder.deletingLastPathComponent().asDirectory()))
        return false;
    // EEXIST counts as success: something else may have made the folder since the check above.
    return FileSystem::current().mkdirAt(AT_FDCWD, folder.path().c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

void setOverlaysForTesting(std::optional<OverlayTable> overlays)
{
    // Dropping the folder list too makes the next use read the environment again, even when a
    // table was handed in.
    std::lock_guard lock(overlaysMutex);
    current.table = std::move(overlays);
    current.desktop.reset();
}

std::optional<std::vector<FileURL>> overlay(const FileURL& folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    return lookUp(folder.standardized().path());
}

std::optional<std::vector<FileURL>> contents(const FileURL& folder, ResourceKeys, bool showHidden)
{
    const auto merged = overlay(folder);
    if (!merged)
        return std::nullopt;
    // The folder itself being unreadable counts as empty here, so the merged folders still show;
    // names() gives nothing in that case.
    std::vector<FileURL> entries = listOrEmpty(folder, showHidden);
    std::unordered_set<std::string> shownNames;
    for (const FileURL& entry : entries)
        shownNames.insert(entry.lastPathComponent());
    // insert() reports true only for a name not seen yet. Own entries a, b with overlays {b, c}
    // and {c, d} give a, b, c, d, with c from the first overlay.
    for (const FileURL& other : *merged)
        for (FileURL& entry : listOrEmpty(other, showHidden))
            if (shownNames.insert(entry.lastPathComponent()).second)
                entries.push_back(std::move(entry));
    return entries;
}

FileURL resolve(const FileURL& url)
{
    if (itemExists(url.path()))
        return url;
    // Only the direct parent is looked up. A missing "/Applications/X.app" is tried as
    // "/System/Applications/X.app".
    const auto merged = overlay(url.deletingLastPathComponent());
    if (!merged)
        return url;
    for (const FileURL& other : *merged) {
        const FileURL counterpart = other.appendingPathComponent(url.lastPathComponent(), url.hasDirectoryPath());
        if (itemExists(counterpart.path()))
            return counterpart;
    }
    return url;
}

std::optional<std::vector<std::string>> names(const std::string& directoryPath)
{
    std::vector<std::string> result;
    try {
        for (auto& entry : readDirectoryEntries(directoryPath, HiddenFiles::include))
            result.push_back(std::move(entry.name));
    } catch (const Error&) {
        return std::nullopt;
    }
    const auto merged = overlay(FileURL::fromPath(directoryPath, true));
    if (!merged)
        return result;
    std::unordered_set<std::string> listed(result.begin(), result.end());
    // The set keeps its own copy of the name, so the string can then be moved into the result.
    for (const FileURL& other : *merged)
        for (std::string& name : namesOrEmpty(other.path()))
            if (listed.insert(name).second)
                result.push_back(std::move(name));
    return result;
}

std::vector<FileURL> desktopFolders()
{
    std::lock_guard lock(overlaysMutex);
    return desktopLocked();
}

bool makeUserFolder(const FileURL& folder)
{
    // Takes its own copy under the lock, which is free again before the disk is touched.
    const std::vector<FileURL> desktop = desktopFolders();
    if (desktop.empty() || folder.standardized().path() != desktop.front().path() || itemExists(folder.path()))
        return false;
    return makeFolders(desktop.front());
}

bool isApplicationEntry(const FileURL& url)
{
    // A directory named "….desktop" is not an entry.
    if (url.hasDirectoryPath() || url.pathExtension() != "desktop")
        return false;
    // The desktop folders were standardized when collected, so the parent must be as well for the
    // paths to compare equal.
    const std::string folder = url.deletingLastPathComponent().standardized().path();
    std::lock_guard lock(overlaysMutex);
    const std::vector<FileURL>& desktop = desktopLocked();
    return std::any_of(desktop.begin(), desktop.end(), [&](const FileURL& each) { return each.path() == folder; });
}

std::optional<DesktopEntry> application(const FileURL& url)
{
    if (!isApplicationEntry(url))
        return std::nullopt;
    // Worked out once per process; a later change of the user's languages is not picked up.
    static const QStringList languages = DesktopEntry::userLanguages();
    return DesktopEntry::read(url.path(), languages);
}

} // namespace qs::SystemApplications
