#include "model/ICloudDrive.h"

#include "platform/foundation/Error.h"

#include <QFile>

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace qs::ICloudDrive {

namespace {

const char* const containersRelativePath = "Library/Mobile Documents";
const char* const documentsContainerName = "com~apple~CloudDocs";
const char* const appDocumentsName = "Documents";

FileURL userHome()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return FileURL::fromPath(std::string(home), true);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return FileURL::fromPath(std::string(entry->pw_dir), true);
    return FileURL::fromPath(std::string("/"), true);
}

struct Roots {
    FileURL containers;
    FileURL documents;
};

Roots rootsUnder(const FileURL& home)
{
    Roots roots;
    roots.containers = home.appendingPathComponent(std::string(containersRelativePath), true);
    roots.documents = roots.containers.appendingPathComponent(std::string(documentsContainerName), true);
    return roots;
}

std::mutex rootsMutex;
std::optional<Roots> currentRoots;

// Built once on first use from the user's home; a test may place them elsewhere.
Roots roots()
{
    std::lock_guard lock(rootsMutex);
    if (!currentRoots)
        currentRoots = rootsUnder(userHome());
    return *currentRoots;
}

bool samePath(const FileURL& a, const FileURL& b)
{
    return a.path() == b.path();
}

// A container's folder name is the app's identifier with "~" for ".", such as
// "iCloud~com~example~Notes"; its last part is the closest to the app's name we can read
// without the app's metadata.
QString appNameOfContainer(const FileURL& container)
{
    const std::string folder = container.lastPathComponent();
    const size_t separator = folder.rfind('~');
    const std::string name = separator == std::string::npos ? folder : folder.substr(separator + 1);
    return QFile::decodeName(QByteArray::fromStdString(name.empty() ? folder : name));
}

std::vector<FileURL> listOrEmpty(const FileURL& folder, HiddenFiles hidden)
{
    try {
        return contentsOfDirectory(folder, hidden);
    } catch (const Error&) {
        return {};
    }
}

} // namespace

FileURL containersURL()
{
    return roots().containers;
}

FileURL documentsURL()
{
    return roots().documents;
}

void setHomeForTesting(std::optional<FileURL> home)
{
    std::lock_guard lock(rootsMutex);
    if (home)
        currentRoots = rootsUnder(*home);
    else
        currentRoots.reset();
}

bool isAppContainerDocuments(const FileURL& url)
{
    if (url.lastPathComponent() != appDocumentsName)
        return false;
    // The user's own documents folder sits beside the app containers but is none of them:
    // its Documents subfolder keeps its name.
    const FileURL container = url.deletingLastPathComponent();
    const Roots current = roots();
    return samePath(container.deletingLastPathComponent(), current.containers)
        && !samePath(container, current.documents);
}

std::optional<QString> displayName(const FileURL& url)
{
    if (!isAppContainerDocuments(url))
        return std::nullopt;
    return appNameOfContainer(url.deletingLastPathComponent());
}

std::vector<FileURL> contents(ResourceKeys, bool showHidden)
{
    const FileURL documents = documentsURL();
    std::vector<FileURL> entries = listOrEmpty(documents, showHidden ? HiddenFiles::include : HiddenFiles::skip);
    for (const FileURL& container : listOrEmpty(containersURL(), HiddenFiles::skip)) {
        if (samePath(container, documents))
            continue;
        const FileURL appDocuments = container.appendingPathComponent(std::string(appDocumentsName), true);
        if (directoryHasEntries(appDocuments.path(), HiddenFiles::skip))
            entries.push_back(appDocuments);
    }
    return entries;
}

} // namespace qs::ICloudDrive
