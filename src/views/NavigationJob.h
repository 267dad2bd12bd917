#pragma once

#include "model/FileItem.h"
#include "platform/foundation/FileURL.h"
#include "settings/FolderViewStyle.h"

#include <QUuid>

#include <optional>
#include <set>

namespace qs {

// One navigation to a folder while its listing and its view style are read in the
// background: what the apply step needs once they arrive, and how far it has come.
struct NavigationJob {
    QUuid token;                       // the navigation's token; results apply only while the pane still holds it
    FileURL folder;
    bool refreshingInPlace = false;
    std::optional<FileURL> thenSelect; // the item to select once listed
    std::set<FileURL> keptSelection;   // the selection of a refresh in place
    bool listingEnded = false;         // the listing arrived (applied or dropped)
    std::optional<FolderViewStyle> style;
};

} // namespace qs
