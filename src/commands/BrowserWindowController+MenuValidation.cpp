// The pane's answer when a menu opens or a key is about to fire: the rules of
// commands/MenuValidation.h over a snapshot of the pane, applied to the item.
#include "app/BrowserWindowController.h"

#include "operations/TrashFolders.h"
#include "platform/appkit/TabGroup.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/UndoManager.h"
#include "settings/ViewPreferencesStore.h"

#include <QAction>

#include <unistd.h>

namespace qs {

namespace {

// A context-menu row that its table turned off (say "Paste Item" with no files to paste).
constexpr const char* rowDisabledProperty = "qsRowDisabled";

} // namespace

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
    // The stored icon size is read afresh: the Settings window changes it too.
    if (action == QStringLiteral("setIconSize:"))
        state.iconSize = int(ViewPreferencesStore::load(Defaults::standard()).iconSize);
    if (action == QStringLiteral("putBackSelection")) {
        const FileURL* folder = location.folderURL();
        state.locationIsTrashFolder =
            folder && TrashFolders::isTrash(*folder, Trash::current().locations().homeTrash, uint32_t(::getuid()));
    }
    if (action == QStringLiteral("showBatchRename") || action == QStringLiteral("putBackSelection"))
        state.selectionCount = int(selectedURLs().size());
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
            item->setText(*answer.title);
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
