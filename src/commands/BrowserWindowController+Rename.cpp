// Renaming the selected item: in place in the list; the other views' rename sheet is not
// built yet, so they refuse with a beep.
#include "app/BrowserWindowController.h"
#include "operations/FileMoves.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/WeakCallback.h"
#include "views/FileListCellDelegate.h"
#include "views/FileTableView.h"

namespace qs {

namespace {

const QString nameColumn = QStringLiteral("name");

void showRenameFailure(BrowserWindowController& pane, const QString& detail)
{
    Alert alert;
    alert.messageText = QStringLiteral("Couldn't rename item");
    alert.informativeText = detail;
    SheetPresenter::shared().begin(pane.window(), std::move(alert), [](const AlertResponse&) { });
}

} // namespace

void BrowserWindowController::renameSelection()
{
    const std::vector<FileURL> selection = selectedURLs();
    if (busy || selection.empty()) {
        Beep::beep();
        return;
    }
    const FileURL item = selection.front();
    const int row = listRow(item);
    if (viewMode != ViewMode::list || table->columnIndex(nameColumn) < 0 || row < 0) {
        Beep::beep();
        return;
    }

    FileListCellDelegate* cells = table->cellDelegate();
    cells->onRenameEnd = whileAlive(this, [](BrowserWindowController& pane) { pane.isRenamingInline = false; });
    cells->onRenameCommit = whileAlive(this, [item](BrowserWindowController& pane, const QString& name) {
        pane.performRename(item, name);
    });
    table->scrollRowToVisible(row);
    isRenamingInline = true;
    table->editCell(row, nameColumn);
    if (!cells->isEditing()) {
        // The editor did not open: nothing will report an end, so the pane is not renaming.
        isRenamingInline = false;
        return;
    }
    cells->selectBaseName();
}

void BrowserWindowController::performRename(const FileURL& item, const QString& newName)
{
    try {
        FileMoves::validateName(newName.toStdString());
    } catch (const Error& error) {
        showRenameFailure(*this, error.message());
        return;
    }
    renameOnDisk(item, item.deletingLastPathComponent().appendingPathComponent(newName), QStringLiteral("Rename"));
}

void BrowserWindowController::renameOnDisk(const FileURL& from, const FileURL& to, const QString&)
{
    try {
        FileMoves::rename(from, to.lastPathComponent());
    } catch (const Error& error) {
        showRenameFailure(*this, error.message());
        return;
    }
    reloadLocation();
}

} // namespace qs
