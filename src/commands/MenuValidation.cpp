/*
 * Works out the title, check mark and enabled state of a menu command from a snapshot of the
 * pane's state. validate() answers undo and redo first, as their titles carry the action's name.
 * Other commands pass two separate chains, one for the check mark and one for the enabled state. A
 * command without a branch in the second chain gets the general rule: off while text is being
 * edited if it is a file operation, and off when it has nothing to act on.
 */
#include "commands/MenuValidation.h"

#include "browser/TabPinning.h"

namespace qs::MenuValidation {

// The commands the general rule turns off during text editing. Adding a selector has no effect on
// commands that have their own branch in validate(), such as moveSelectionToTrash, which test
// editingText themselves or not at all. The set is built on the first call and then reused.
const QSet<Selector>& fileOperationSelectors()
{
    static const QSet<Selector> selectors = {
        QStringLiteral("createNewFolder"), QStringLiteral("createNewFile:"),
        QStringLiteral("groupSelectionIntoFolder"), QStringLiteral("openSelectedItem"),
        QStringLiteral("duplicateSelection"), QStringLiteral("refresh"), QStringLiteral("renameSelection"),
        QStringLiteral("moveSelectionToTrash"), QStringLiteral("copySelection"), QStringLiteral("pasteCopy"),
        QStringLiteral("pasteMove"), QStringLiteral("selectAllItems"), QStringLiteral("cut"),
        QStringLiteral("paste"), QStringLiteral("cancelCut"), QStringLiteral("copySelectionPaths"),
        QStringLiteral("performUndo"), QStringLiteral("performRedo"),
    };
    return selectors;
}

namespace {

// The commands that act on the selection and only beep without one.
const QSet<Selector>& selectionSelectors()
{
    static const QSet<Selector> selectors = {
        QStringLiteral("openSelectedItem"), QStringLiteral("duplicateSelection"), QStringLiteral("renameSelection"),
        QStringLiteral("moveSelectionToTrash"), QStringLiteral("cut"), QStringLiteral("groupSelectionIntoFolder"),
    };
    return selectors;
}

// Whether the command finds something to act on.
bool hasSomethingToActOn(const Selector& action, const State& state)
{
    // The first match decides, and a command not named here counts as having something to act on,
    // so a new command is enabled unless a rule is added.
    const bool selected = state.selectionCount > 0;
    if (selectionSelectors().contains(action))
        return selected;
    if (action == QStringLiteral("copySelection"))
        return selected || state.terminalFocused;
    // A focused terminal keeps copy, paste and select all available even when the pane has no
    // selection, files or items for them.
    if (action == QStringLiteral("pasteCopy") || action == QStringLiteral("pasteMove"))
        return state.pasteboardHasFiles || state.terminalFocused;
    if (action == QStringLiteral("selectAllItems"))
        return state.hasItems || state.terminalFocused;
    if (action == QStringLiteral("getInfo"))
        return selected || state.sidebarFolderFocused;
    // These two depend on the pane's cut list, not on the pasteboard, so files copied elsewhere do
    // not enable them.
    if (action == QStringLiteral("paste") || action == QStringLiteral("cancelCut"))
        return state.cutCount > 0;
    if (action == QStringLiteral("showRecents"))
        return !state.locationIsRecents;
    return true;
}

// With the action name "Move" the title reads "Undo Move"; without a name it is the bare verb. All
// three conditions must hold, so a running operation blocks undo even when there is something to
// undo.
Answer undoItem(const QString& verb, const QString& actionName, bool can, const State& state)
{
    Answer answer;
    answer.title = actionName.isEmpty() ? verb : verb + QLatin1Char(' ') + actionName;
    answer.enabled = !state.busy && !state.editingText && can;
    return answer;
}

} // namespace

Answer validate(const Selector& action, int tag, const State& state)
{
    if (action == QStringLiteral("performUndo"))
        return undoItem(QStringLiteral("Undo"), state.undoActionName, state.canUndo, state);
    if (action == QStringLiteral("performRedo"))
        return undoItem(QStringLiteral("Redo"), state.redoActionName, state.canRedo, state);

    // The check marks; the rules below still decide the enabled state.
    Answer answer;
    // The item's tag says which mode or size it stands for. A size outside 0 to 2 checks no item,
    // even if tag and state agree.
    if (action == QStringLiteral("viewModeMenuSelected:"))
        answer.checked = tag == state.viewMode;
    else if (action == QStringLiteral("setIconSize:"))
        answer.checked = tag >= 0 && tag <= 2 && tag == state.iconSize;
    else if (action == QStringLiteral("toggleShowHiddenFiles"))
        answer.checked = state.showHiddenFiles;
    else if (action == QStringLiteral("togglePreviewPane"))
        answer.checked = state.previewVisible;

    if (action == QStringLiteral("saveCurrentSearch")) {
        answer.enabled = state.locationIsSearch;
    } else if (action == QStringLiteral("togglePinFromMenu:")) {
        const TabPinning::PinTabItem pin
            = TabPinning::pinTabItem(state.hasHost, state.hasGuests, state.waitingToPin, state.tabGroupWindowCount);
        answer.enabled = pin.enabled;
        answer.title = pin.title;
    } else if (action == QStringLiteral("closePaneFromMenu:")) {
        answer.enabled = state.hostGuestCount > 0;
    } else if (action == QStringLiteral("showBatchRename")) {
        // Needs at least two items, the same bound at which the context menu offers the row.
        answer.enabled = state.selectionCount > 1 && !state.busy && !state.editingText;
    } else if (action == QStringLiteral("moveSelectionToTrash")) {
        // Off anywhere in the Trash, whereas Put Back below needs the Trash folder itself. This
        // branch replaces the general rule, so it repeats the editing and selection tests.
        answer.enabled = !state.locationIsInTrash && !state.editingText && hasSomethingToActOn(action, state);
    } else if (action == QStringLiteral("putBackSelection")) {
        answer.enabled = state.locationIsTrashFolder && state.selectionCount > 0 && !state.busy;
    } else {
        // With 3 items cut, "paste" is on, but goes off while a name is being edited; "getInfo" is
        // no file operation here and ignores editing.
        answer.enabled = !(state.editingText && fileOperationSelectors().contains(action)) && hasSomethingToActOn(action, state);
    }
    return answer;
}

} // namespace qs::MenuValidation
