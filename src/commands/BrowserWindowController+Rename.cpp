// Renaming the first selected item: in place when the list shows it in a name cell, through a
// sheet with a name field in every other case. A rename registers its undo on the pane's undo
// manager: the rename back by name, which registers the rename forward again as the redo.
// Renames run at once on the main thread (one rename each) and never make the pane busy.
#include "app/BrowserWindowController.h"

#include "commands/ItemCommandTexts.h"
#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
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
    cells->onRenameEnd = whileAlive(&pane, [](BrowserWindowController& shown) { shown.isRenamingInline = false; });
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
    try {
        FileMoves::validateName(newName.toStdString());
    } catch (...) {
        showRenameFailure(*this, OperationErrors::localizedDescription(std::current_exception()));
        return;
    }
    renameOnDisk(item, item.deletingLastPathComponent().appendingPathComponent(newName.toStdString(), item.hasDirectoryPath()),
                 QStringLiteral("Rename"));
}

void BrowserWindowController::renameOnDisk(const FileURL& from, const FileURL& to, const QString& actionName)
{
    FileURL renamed;
    try {
        renamed = FileMoves::rename(from, to.lastPathComponent());
    } catch (...) {
        // A failed undo lands here too: nothing is registered, so nothing is left to redo.
        showRenameFailure(*this, OperationErrors::localizedDescription(std::current_exception()));
        return;
    }
    renamed = renamed.asDirectory(from.hasDirectoryPath());
    fileOperationsUndoManager->registerUndo(this,
        whileAlive(this, [renamed, from, actionName](BrowserWindowController& pane) {
            pane.renameOnDisk(renamed, from, actionName);
        }));
    fileOperationsUndoManager->setActionName(actionName);
    reloadLocation();
}

} // namespace qs
