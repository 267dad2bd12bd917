// The pane's answer when a menu opens or a key is about to fire: the rules of
// commands/MenuValidation.h over a snapshot of the pane, applied to the item.
#include "app/BrowserWindowController.h"

#include "model/FileListNode.h"
#include "operations/TrashFolders.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/TabGroup.h"
#include "platform/files/Trash.h"
#include "platform/foundation/UndoManager.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QAction>

#include <algorithm>
#include <string_view>

#include <unistd.h>

namespace qs {

namespace {

// A context-menu row that its table turned off (say "Paste Item" with no files to paste).
constexpr const char* rowDisabledProperty = "qsRowDisabled";

// Whether the URL names an item directly inside the folder whose standardized path is given.
bool isDirectlyInsideFolder(const FileURL& url, const std::string& folderPath)
{
    const std::string& path = url.path();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    const std::string_view folder = slash == 0 ? std::string_view(path).substr(0, 1) : std::string_view(path).substr(0, slash);
    return folder == folderPath;
}

} // namespace

int BrowserWindowController::selectionCountUpTo(int enough) const
{
    if (selectedURLsCache)
        return int(std::min(selectedURLsCache->size(), size_t(enough)));
    switch (viewMode) {
    case ViewMode::list: {
        // A selected row directly in the shown folder is never inside another selected item,
        // so it counts as it stands; only when too few such rows are found is the selection
        // read whole, less the items inside other selected ones.
        const std::vector<int> rows = table->selectedRows();
        const std::string shownFolder = directory.standardized().path();
        int direct = 0;
        for (int row : rows) {
            const FileListNode* node = listNode(row);
            if (node && isDirectlyInsideFolder(node->item.url, shownFolder) && ++direct >= enough)
                return enough;
        }
        break;
    }
    case ViewMode::icons:
    case ViewMode::gallery: {
        FileCollectionView* view = viewMode == ViewMode::icons ? iconCollectionView : galleryFilmstrip;
        int count = 0;
        for (int number : view->selectionIndexPaths())
            if (number >= 0 && size_t(number) < items.size() && ++count >= enough)
                break;
        return count;
    }
    case ViewMode::columns:
        break;
    }
    return int(std::min(selectedURLs().size(), size_t(enough)));
}

MenuValidation::State BrowserWindowController::menuValidationState(const Selector& action) const
{
    MenuValidation::State state;
    state.busy = busy;
    state.editingText = isEditingText();
    state.canUndo = fileOperationsUndoManager->canUndo();
    state.canRedo = fileOperationsUndoManager->canRedo();
    state.undoActionName = fileOperationsUndoManager->undoActionName();
    state.redoActionName = fileOperationsUndoManager->redoActionName();
    state.viewMode = int(viewMode);
    state.showHiddenFiles = showHiddenFiles;
    state.previewVisible = previewVisible;
    state.locationIsSearch = location.kind() == Location::Kind::search;
    // The icon size the pane applied last: every save of the preferences (the Settings window's
    // too) is applied to every pane, so no menu opening reads the stored file.
    state.iconSize = iconSizeTag;
    if (action == QStringLiteral("putBackSelection")) {
        const FileURL* folder = location.folderURL();
        state.locationIsTrashFolder =
            folder && TrashFolders::isTrash(*folder, Trash::current().locations().homeTrash, uint32_t(::getuid()));
    }
    if (action == QStringLiteral("moveSelectionToTrash"))
        state.locationIsInTrash = showsFolderInTrash();
    state.selectionCount = selectionCountUpTo(2); // the rules ask for none, one or several
    state.hasItems = !items.empty() || (viewMode == ViewMode::list && table->numberOfRows() > 0);
    state.terminalFocused = focusedTerminal() != nullptr;
    if (action == QStringLiteral("getInfo")) {
        const Window* shown = window();
        state.sidebarFolderFocused = shown && shown->firstResponder() == sidebarOutline && sidebarInfoNode();
    }
    state.cutCount = int(cutItems.size());
    // The pasteboard is asked only for the rows that paste from it.
    if (action == QStringLiteral("pasteCopy") || action == QStringLiteral("pasteMove"))
        state.pasteboardHasFiles = Pasteboard::general().hasFileURLs();
    state.locationIsRecents = location.kind() == Location::Kind::recents;
    state.hasHost = bool(host);
    state.hasGuests = !guests.empty();
    state.waitingToPin = waitingToPin;
    if (ownWindow && ownWindow->tabGroup())
        state.tabGroupWindowCount = ownWindow->tabGroup()->count();
    state.hostGuestCount = int(host ? host->guests.size() : guests.size());
    return state;
}

bool BrowserWindowController::validate(const Selector& action, QAction* item)
{
    const int tag = item && item->data().canConvert<int>() && item->data().typeId() == QMetaType::Int ? item->data().toInt() : -1;
    const MenuValidation::Answer answer = MenuValidation::validate(action, tag, menuValidationState(action));
    if (item) {
        if (answer.title)
            item->setText(PlainText::menuTitle(*answer.title));
        if (answer.checked) {
            item->setCheckable(true);
            item->setChecked(*answer.checked);
        }
        if (item->property(rowDisabledProperty).toBool())
            return false;
    }
    return answer.enabled;
}

} // namespace qs
