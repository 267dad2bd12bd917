#pragma once

#include "platform/files/Trash.h"
#include "platform/foundation/FileURL.h"

#include <string>
#include <unordered_map>

namespace qs {

// Whether places lie in one of the user's trash folders, by path: once as given and once with
// the links above the place resolved (a folder reached through a link to ~/.local/share), the
// links resolved once per folder. An item trashed from such a place would get a .trashinfo
// naming a place inside the Trash, and putting it back there would leave it in the Trash,
// where the next Empty Trash deletes it: Move to Trash and Put Back both refuse them.
class TrashPlaces {
public:
    TrashPlaces();

    // The place is a trash folder or lies anywhere inside one.
    bool inside(const FileURL& place);
    // The place is a trash folder itself (or its "files" folder).
    bool isTrashItself(const FileURL& place);

private:
    FileURL resolved(const FileURL& place);

    TrashLocations trash_;
    FileURL resolvedHome_;
    std::unordered_map<std::string, FileURL> resolvedFolders_; // by folder path
};

} // namespace qs
