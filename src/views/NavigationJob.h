#pragma once

#include "model/FileItem.h"
#include "model/FileListNode.h"
#include "platform/foundation/FileURL.h"
#include "settings/FolderViewStyle.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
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
    uint64_t selectionChangesWhenAsked = 0; // the pane's count of selection changes when the refresh began
    bool listingEnded = false;         // the listing arrived (applied or dropped)
    bool listingFailed = false;        // the listing failed: nothing more of this navigation applies
    bool readAgain = false;            // the folder changed on disk while it was reread: read it again once this applied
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
    bool isUbiquitous = false; // the folder lies in the cloud
};

// What the disk says of a place the pane was asked to show, read in the background before the
// pane changes: the folder a folder link leads to, and whether the place is a folder at all.
// A place that is not a folder is opened with its application and one that cannot be read is
// reported; in both cases the pane stays as it was.
struct NavigationTarget {
    enum class Kind { folder, notAFolder, unreadable };

    FileURL asked;            // the URL the navigation named
    FileURL target;           // the folder a folder link leads to; else the asked URL itself
    Kind kind = Kind::unreadable;
    bool isPackage = false;   // a package folder (through a folder link: its target)
    QString errorText;        // why an unreadable place could not be read, as the alert says it
    bool isMissing = false;   // unreadable because nothing is there (any more)

    bool followedLink() const { return !(target == asked); }
};

// A listing that failed, with the alert's text already made where the disk may be asked (the
// text depends on whether the folder still exists).
class NavigationListingFailure : public std::runtime_error {
public:
    explicit NavigationListingFailure(const QString& text) : std::runtime_error(text.toStdString()) { }
};

// What a navigation does once its target is known.
struct NavigationRequest {
    bool record = true;
    std::optional<FileURL> thenSelect;
    bool opensPackages = false; // a package opens with its application instead of being entered
};

} // namespace qs
