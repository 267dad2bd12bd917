#pragma once

#include "platform/appkit/Responder.h"

#include <QSet>
#include <QString>

#include <optional>

namespace qs {

// Whether the pane's menu items are enabled, and their titles and check marks, as a pure
// function of a small snapshot of the pane: the main menu and the context menus ask it
// through BrowserWindowController::validate.
namespace MenuValidation {

// The pane's actions that are off while a text field is being edited, so that the keys and
// rows of file commands never act on files while the user types.
const QSet<Selector>& fileOperationSelectors();

// What the rules read of the pane. Filled by the pane; every field is cheap to read.
struct State {
    bool busy = false;
    bool editingText = false;
    bool canUndo = false;
    bool canRedo = false;
    QString undoActionName;
    QString redoActionName;
    int viewMode = 1; // the raw value of ViewMode
    // 0, 1, 2 for the stored small, medium and large icon size.
    int iconSize = 1;
    bool showHiddenFiles = false;
    bool previewVisible = false;
    bool locationIsSearch = false; // a typed search (not a saved search, Recents or a folder)
    bool locationIsTrashFolder = false;
    bool locationIsInTrash = false; // a trash folder or any folder inside one
    int selectionCount = 0;
    // What the commands that need something to act on would find: a row whose command would
    // find nothing (and only beep) is off. The views show rows; a terminal of the pane has the
    // keys (copy, paste and select all are its own then); the sidebar has them on a folder row
    // (Get Info describes it); items are cut; the pasteboard holds files.
    bool hasItems = false;
    bool terminalFocused = false;
    bool sidebarFolderFocused = false;
    int cutCount = 0;
    bool pasteboardHasFiles = false;
    bool locationIsRecents = false;
    // Pinning: the pane is a guest in another pane's window, has guests of its own, waits to
    // be pinned; how many windows its own window's tab group holds; how many guests the host
    // (or the pane itself without a host) has.
    bool hasHost = false;
    bool hasGuests = false;
    bool waitingToPin = false;
    int tabGroupWindowCount = 1;
    int hostGuestCount = 0;
};

struct Answer {
    bool enabled = true;
    std::optional<QString> title; // a new title for the item
    std::optional<bool> checked;  // a check mark for the item
};

// The rules, in order; the first that decides wins. `tag` is the menu item's tag (its data),
// -1 without one.
Answer validate(const Selector& action, int tag, const State& state);

} // namespace MenuValidation

} // namespace qs
