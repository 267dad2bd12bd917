#include "model/SystemApplications.h"

#include "platform/files/DirectoryListing.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/Error.h"

#include <mutex>
#include <unordered_set>

namespace qs::SystemApplications {

namespace {

OverlayTable systemOverlays()
{
    return {
        {"/Applications", FileURL::fromPath(std::string("/System/Applications"), true)},
        {"/Applications/Utilities", FileURL::fromPath(std::string("/System/Applications/Utilities"), true)},
    };
}

std::mutex overlaysMutex;
std::optional<OverlayTable> currentOverlays;

std::optional<FileURL> lookUp(const std::string& path)
{
    std::lock_guard lock(overlaysMutex);
    if (!currentOverlays)
        currentOverlays = systemOverlays();
    const auto found = currentOverlays->find(path);
    if (found == currentOverlays->end())
        return std::nullopt;
    return found->second;
}

HiddenFiles hiddenFiles(bool showHidden)
{
    return showHidden ? HiddenFiles::include : HiddenFiles::skip;
}

std::vector<FileURL> listOrEmpty(const FileURL& folder, bool showHidden)
{
    try {
        return contentsOfDirectory(folder, hiddenFiles(showHidden));
    } catch (const Error&) {
        return {};
    }
}

} // namespace

void setOverlaysForTesting(std::optional<OverlayTable> overlays)
{
    std::lock_guard lock(overlaysMutex);
    currentOverlays = std::move(overlays);
}

std::optional<FileURL> overlay(const FileURL& folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    return lookUp(folder.standardized().path());
}

std::optional<std::vector<FileURL>> contents(const FileURL& folder, ResourceKeys, bool showHidden)
{
    const auto system = overlay(folder);
    if (!system)
        return std::nullopt;
    std::vector<FileURL> entries = listOrEmpty(folder, showHidden);
    std::unordered_set<std::string> ownNames;
    for (const FileURL& entry : entries)
        ownNames.insert(entry.lastPathComponent());
    for (FileURL& entry : listOrEmpty(*system, showHidden)) {
        if (!ownNames.contains(entry.lastPathComponent()))
            entries.push_back(std::move(entry));
    }
    return entries;
}

FileURL resolve(const FileURL& url)
{
    if (itemExists(url.path()))
        return url;
    const auto system = overlay(url.deletingLastPathComponent());
    if (!system)
        return url;
    const FileURL counterpart = system->appendingPathComponent(url.lastPathComponent(), url.hasDirectoryPath());
    return itemExists(counterpart.path()) ? counterpart : url;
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
    const auto system = overlay(FileURL::fromPath(directoryPath, true));
    if (!system)
        return result;
    std::vector<DirectoryEntry> systemEntries;
    try {
        systemEntries = readDirectoryEntries(system->path(), HiddenFiles::include);
    } catch (const Error&) {
    }
    const std::unordered_set<std::string> ownNames(result.begin(), result.end());
    for (auto& entry : systemEntries) {
        if (!ownNames.contains(entry.name))
            result.push_back(std::move(entry.name));
    }
    return result;
}

} // namespace qs::SystemApplications
