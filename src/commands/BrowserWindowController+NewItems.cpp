// New folder and new file in the shown folder. The creation and the snapshot its undo checks
// against run in a background task while the pane is busy, so a slow or stalled folder never
// holds the window; back on the main thread the undo (moving the item to the Trash) is
// registered and the folder is shown again with the new item selected.
#include "app/BrowserWindowController.h"

#include "commands/ItemCommandTexts.h"
#include "commands/NewFileTemplates.h"
#include "operations/FileMoves.h"
#include "operations/FileSnapshot.h"
#include "operations/OperationError.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Tasks.h"

#include <QAction>

#include <functional>

namespace qs {

namespace {

const std::string untitledFolderName = "untitled folder";

// The template index a menu item carries as its data; -1 without one.
int newFileTemplateIndexOf(QObject* sender)
{
    const auto* item = qobject_cast<QAction*>(sender);
    bool ok = false;
    const int index = item ? item->data().toInt(&ok) : -1;
    return ok ? index : -1;
}

// What a creation made: the item, and what it looked like right after (nothing when it could
// not be read: then there is no undo, which could otherwise trash an item that is not ours).
struct Created {
    FileURL item;
    std::optional<FileSnapshot> snapshot;
};

Created snapshotOf(FileURL item)
{
    Created created {std::move(item), std::nullopt};
    try {
        created.snapshot = FileSnapshot::capture(created.item, FileSnapshot::standardMaximumEntries);
    } catch (const Error&) {
    }
    return created;
}

void endCreation(BrowserWindowController& pane)
{
    pane.setBusy(false);
    pane.updateStatus();
}

// Runs make in the background with the pane busy; then registers the undo under actionName
// and shows folder with the new item selected, or shows the failure sheet.
void createInBackground(BrowserWindowController& pane, const FileURL& folder, std::function<FileURL()> make,
                        const QString& actionName, std::function<Alert(const QString&)> failureSheet)
{
    pane.setBusy(true);
    pane.updateStatus();
    Tasks::shared().run(
        &pane, [make = std::move(make)](const CancellationToken&) { return snapshotOf(make()); },
        [&pane, folder, actionName](const Created& created) {
            endCreation(pane);
            if (created.snapshot)
                pane.registerFileUndo({{FileUndo::Step {created.item, std::nullopt, *created.snapshot}}}, actionName);
            // The new item is selected where it was made; a pane that went elsewhere meanwhile
            // stays where it is.
            if (const FileURL* shown = pane.location.folderURL(); shown && shown->path() == folder.path())
                pane.navigate(folder, false, created.item);
            else
                pane.reloadLocation();
        },
        [&pane, failureSheet = std::move(failureSheet)](std::exception_ptr failure) {
            endCreation(pane);
            SheetPresenter::shared().begin(pane.window(), failureSheet(OperationErrors::localizedDescription(failure)),
                                           nullptr);
        });
}

} // namespace

void BrowserWindowController::createNewFolder()
{
    if (!requireFolder() || busy)
        return;
    const FileURL folder = directory;
    // A dangling link named like a candidate takes its name: the engine tests existence
    // without following links, and goes on to the next number.
    createInBackground(*this, folder, [folder] { return FileMoves::makeFolder(untitledFolderName, folder); },
                       QStringLiteral("New Folder"), &ItemCommandTexts::newFolderFailed);
}

void BrowserWindowController::createNewFile(QObject* sender)
{
    createNewFile(newFileTemplateIndexOf(sender));
}

void BrowserWindowController::createNewFile(int templateIndex)
{
    if (!requireFolder() || busy)
        return;
    if (templateIndex < 0 || templateIndex >= int(newFileTemplates.size()))
        return;
    const NewFileTemplate& chosen = newFileTemplates[size_t(templateIndex)];
    const FileURL folder = directory;
    createInBackground(*this, folder,
                       [folder, name = std::string(chosen.fileName), contents = std::string(chosen.contents)] {
                           return FileMoves::createFile(name, folder, contents);
                       },
                       QStringLiteral("New File"), &ItemCommandTexts::newFileFailed);
}

} // namespace qs
