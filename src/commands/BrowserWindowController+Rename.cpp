// Renaming the first selected item: in place when the list shows it in a name cell, through a
// sheet with a name field in every other case. The edited text is mapped back to bytes, so a
// name that is not UTF-8 keeps every byte the user did not touch. The rename runs in a
// background task while the pane is busy. Its undo is a plain rename back by name, through the
// same road: what the item holds by then does not matter, and a refusal says "Couldn't rename
// item" like any other rename.
#include "app/BrowserWindowController.h"

#include "commands/EditedName.h"
#include "commands/ItemCommandTexts.h"
#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/WeakCallback.h"
#include "views/FileListCellDelegate.h"
#include "views/FileTableView.h"
#include "views/NameEditing.h"

#include <QLineEdit>

namespace qs {

namespace {

const QString renameNameColumn = QStringLiteral("name");

void showRenameFailure(BrowserWindowController& pane, const QString& reason)
{
    SheetPresenter::shared().begin(pane.window(), ItemCommandTexts::renameFailed(reason), nullptr);
}

// Starts the list's own editor on the item's name cell; false when the list cannot edit it
// there (another view shows, the item has no row, the name column is hidden).
bool beginInlineRename(BrowserWindowController& pane, const FileURL& item)
{
    FileTableView& table = *pane.table;
    const int row = pane.listRow(item);
    if (pane.viewMode != ViewMode::list || table.columnIndex(renameNameColumn) < 0 || row < 0)
        return false;
    FileListCellDelegate* cells = table.cellDelegate();
    cells->onRenameEnd = whileAlive(&pane, &BrowserWindowController::inlineRenameEnded);
    cells->onRenameCommit = whileAlive(&pane, [item](BrowserWindowController& shown, const QString& name) {
        shown.performRename(item, name);
    });
    table.scrollRowToVisible(row);
    pane.isRenamingInline = true;
    table.editCell(row, renameNameColumn);
    if (!cells->isEditing()) {
        // The editor did not open: nothing will report an end, so the pane is not renaming.
        pane.isRenamingInline = false;
        return false;
    }
    cells->selectBaseName();
    return true;
}

// The sheet with a field holding the name as shown. The field's text is compared with that
// shown name, never with the name's bytes: a name that is not UTF-8 shows with replacement
// characters, and Rename pressed unchanged must not write them to the disk.
void beginRenameSheet(BrowserWindowController& pane, const FileURL& item)
{
    const QString shownName = OperationErrors::displayName(item.lastPathComponent());
    Alert alert = ItemCommandTexts::renameSheet(shownName);
    auto* field = new QLineEdit(shownName);
    field->setFixedSize(ItemCommandTexts::renameFieldWidth, ItemCommandTexts::renameFieldHeight);
    // The name without its extension, as the list's own editor selects it.
    field->setSelection(0, NameEditing::baseNameLength(shownName));
    alert.accessory = field;
    alert.initialFirstResponder = field;
    const QPointer<QLineEdit> answer(field);
    SheetPresenter::shared().begin(pane.window(), std::move(alert),
        whileAlive(&pane, [item, shownName, answer](BrowserWindowController& shown, const AlertResponse& response) {
            if (response.code != alertFirstButtonReturn || !answer)
                return;
            if (const std::optional<QString> name = NameEditing::committedName(answer->text(), shownName))
                shown.performRename(item, *name);
        }));
}

// One rename as its undo (or redo) runs it: the item under its current name and the name it
// gets back. The record is also the undo manager's target, so a registration that turns out
// wrong can be withdrawn alone.
struct RenameBack {
    FileURL item;
    std::string name;
};

void registerRenameBack(BrowserWindowController& pane, const std::shared_ptr<RenameBack>& back)
{
    pane.fileOperationsUndoManager->registerUndo(back.get(),
        whileAlive(&pane, [back](BrowserWindowController& shown) { shown.renameOnDisk(back->item, back->name); }));
    pane.fileOperationsUndoManager->setActionName(QStringLiteral("Rename"));
}

} // namespace

void BrowserWindowController::renameSelection()
{
    const std::vector<FileURL> selection = selectedURLs();
    if (busy || selection.empty()) {
        Beep::beep();
        return;
    }
    const FileURL& item = selection.front();
    if (!beginInlineRename(*this, item))
        beginRenameSheet(*this, item);
}

void BrowserWindowController::performRename(const FileURL& item, const QString& newName)
{
    const std::optional<std::string> name = EditedName::bytes(item.lastPathComponent(), newName);
    if (!name) {
        showRenameFailure(*this, ItemCommandTexts::unreadableNameEdited());
        return;
    }
    try {
        FileMoves::validateName(*name);
    } catch (...) {
        showRenameFailure(*this, OperationErrors::localizedDescription(std::current_exception()));
        return;
    }
    if (*name != item.lastPathComponent())
        renameOnDisk(item, *name);
}

void BrowserWindowController::renameOnDisk(const FileURL& item, const std::string& newName)
{
    if (busy) {
        Beep::beep();
        return;
    }
    // An undo or a redo must register its opposite while the undo manager still runs it, so it
    // lands on the other history; the rename ends later, so it is registered now, under the
    // name the item is to get, and withdrawn if the rename fails. A rename of the user's own
    // registers its undo once it is done.
    std::shared_ptr<RenameBack> opposite;
    UndoManager& undoManager = *fileOperationsUndoManager;
    if (undoManager.isUndoing() || undoManager.isRedoing()) {
        const FileURL renamed = item.deletingLastPathComponent().appendingPathComponent(newName, item.hasDirectoryPath());
        opposite = std::make_shared<RenameBack>(RenameBack {renamed, item.lastPathComponent()});
        registerRenameBack(*this, opposite);
    }
    setBusy(true);
    updateStatus();
    const bool replaying = opposite != nullptr;
    Tasks::shared().run(
        this,
        [item, newName, replaying](const CancellationToken&) -> std::optional<FileURL> {
            // The undo of a rename inside the Trash is spent once Put Back (or Empty Trash) took
            // the item out: there is nothing left to rename, and nothing has failed.
            if (replaying && Trash::current().trashFolderHolding(item) && !FileMoves::entryExists(item))
                return std::nullopt;
            return FileMoves::rename(item, newName).asDirectory(item.hasDirectoryPath());
        },
        [this, item, opposite](const std::optional<FileURL>& done) {
            setBusy(false);
            updateStatus();
            if (!done) {
                fileOperationsUndoManager->removeAllActions(opposite.get());
                return;
            }
            const FileURL& renamed = *done;
            if (opposite)
                opposite->item = renamed;
            else
                registerRenameBack(*this, std::make_shared<RenameBack>(RenameBack {renamed, item.lastPathComponent()}));
            // The renamed item stays selected where the shown folder holds it.
            const FileURL* folder = location.folderURL();
            if (folder && renamed.deletingLastPathComponent().path() == folder->path())
                navigate(*folder, false, renamed);
            else
                reloadLocation();
        },
        [this, opposite](std::exception_ptr failure) {
            setBusy(false);
            updateStatus();
            if (opposite)
                fileOperationsUndoManager->removeAllActions(opposite.get());
            showRenameFailure(*this, OperationErrors::localizedDescription(failure));
        });
}

} // namespace qs
