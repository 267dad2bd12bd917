#pragma once

#include "platform/appkit/Responder.h"
#include "platform/foundation/FileURL.h"

#include <QKeySequence>
#include <QString>

#include <optional>
#include <vector>

namespace qs {

// The rows of the file context menu as data, a pure function of what the pane knows when the
// menu opens. BrowserWindowController+ContextMenu.cpp turns them into menu items.
namespace ContextMenuRows {

struct Facts {
    int selectionCount = 0;
    QString firstSelectedName; // the name of the one selected item
    bool locationIsTrashFolder = false;
    std::optional<FileURL> browsableFolder; // the selection is one folder that can be shown
    bool selectionIsPackage = false;
    bool directoryIsUbiquitous = false;
    bool anyCloudOnly = false;      // some selected item is only in the cloud
    bool allDownloaded = false;     // every selected item is downloaded
    bool isShowingQuery = false;
    bool pasteboardHasFileURLs = false;
    QString pathnameTitle; // pathnameMenuTitle of the selection
};

struct Row {
    enum class Kind {
        item,
        separator,
        newFileSubmenu,  // "New File": the new-file templates
        openWithSubmenu, // "Open With": the applications for the selection
        newSubmenu,      // "New": folder with the selection, empty folder
        tagSwatches,     // the row of colour swatches
    };
    Kind kind = Kind::item;
    QString title;
    Selector action;
    // False: the row is off whatever the pane's validation says.
    bool enabled = true;
    std::optional<FileURL> represented;
    QKeySequence key;
    std::vector<Row> rows; // a submenu's own rows (the "New" submenu)
    friend bool operator==(const Row&, const Row&) = default;
};

// The one-item compress title: Compress "name"; for more, Compress n Items.
QString compressTitle(int count, const QString& firstName);

std::vector<Row> rows(const Facts& facts);

} // namespace ContextMenuRows

} // namespace qs
