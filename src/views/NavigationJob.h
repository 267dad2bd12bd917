#pragma once

#include "model/FileItem.h"
#include "model/FileListNode.h"
#include "platform/foundation/FileURL.h"
#include "settings/FolderViewStyle.h"

#include <QUuid>

#include <optional>
#include <set>
#include <unordered_map>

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
    // List-tree nodes made with the listing; the tree takes them when it starts afresh.
    std::vector<FileListNodePtr> listNodesInOrder;
    std::unordered_map<FileURL, FileListNodePtr> listNodes;
};

// What the background listing of a navigation hands back: the records, and a list-tree node
// for each, in order and by URL.
struct NavigationListing {
    std::vector<FileItem> items;
    std::vector<FileListNodePtr> nodes;
    std::unordered_map<FileURL, FileListNodePtr> registry;
};

} // namespace qs
