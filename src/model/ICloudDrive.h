#pragma once

#include "platform/files/DirectoryListing.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/FileURL.h"

#include <QString>

#include <optional>
#include <vector>

namespace qs {

// The iCloud Drive root: the user's documents folder inside the containers folder, plus the
// Documents folder of every app container that holds something, named after its app.
namespace ICloudDrive {

// The containers folder: the home folder with "Library/Mobile Documents" appended.
FileURL containersURL();
// The documents folder shown as the iCloud Drive root: containersURL() + "com~apple~CloudDocs".
FileURL documentsURL();

// Whether the URL is a folder named Documents directly inside an app container directly
// inside the containers folder (the user's documents folder is not an app container).
bool isAppContainerDocuments(const FileURL& url);

// The app's name for an app container's Documents folder, else nothing.
std::optional<QString> displayName(const FileURL& url);

// The entries of the documents folder followed by the Documents folders of app containers
// that have a visible entry. Unreadable folders contribute nothing. The keys name what the
// caller will read of each entry; directory reads here prefetch nothing, as each record makes
// its own single request.
std::vector<FileURL> contents(ResourceKeys keys, bool showHidden);

// Test seam: places the home folder elsewhere (nothing restores the user's home).
void setHomeForTesting(std::optional<FileURL> home);

} // namespace ICloudDrive
} // namespace qs
