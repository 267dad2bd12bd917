// Renaming the first selected item: in place when the list shows it in a name cell, through a
// sheet with a name field in every other case. The edited text is mapped back to bytes, so a
// name that is not UTF-8 keeps every byte the user did not touch. The rename and the snapshot
// its undo checks against run in a background task while the pane is busy; the undo is a
// file-undo step (the move back, refused when the item changed since), so undo and redo run in
// the background too.
#include "app/BrowserWindowController.h"

#include "commands/EditedName.h"
#include "commands/ItemCommandTexts.h"
#include "operations/FileMoves.h"
#include "operations/FileSnapshot.h"
#include "operations/OperationError.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Tasks.h"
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
    struct Renamed {
        FileURL item;
        std::optional<FileSnapshot> snapshot; // nothing: the item could not be read, no undo
    };
    setBusy(true);
    updateStatus();
    Tasks::shared().run(
        this,
        [item, newName](const CancellationToken&) {
            Renamed renamed {FileMoves::rename(item, newName).asDirectory(item.hasDirectoryPath()), std::nullopt};
            try {
                renamed.snapshot = FileSnapshot::capture(renamed.item, FileSnapshot::standardMaximumEntries);
            } catch (const Error&) {
            }
            return renamed;
        },
        [this, item](const Renamed& renamed) {
            setBusy(false);
            updateStatus();
            if (renamed.snapshot)
                registerFileUndo({{FileUndo::Step {renamed.item, item, *renamed.snapshot}}}, QStringLiteral("Rename"));
            // The renamed item stays selected where the shown folder holds it.
            const FileURL* folder = location.folderURL();
            if (folder && renamed.item.deletingLastPathComponent().path() == folder->path())
                navigate(*folder, false, renamed.item);
            else
                reloadLocation();
        },
        [this](std::exception_ptr failure) {
            setBusy(false);
            updateStatus();
            showRenameFailure(*this, OperationErrors::localizedDescription(failure));
        });
}

} // namespace qs
