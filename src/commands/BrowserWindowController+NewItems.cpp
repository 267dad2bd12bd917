// New folder and new file in the shown folder. Both run at once on the main thread (one
// creation each) and never make the pane busy; the new item is selected when the folder shows
// again, and undoing moves it to the Trash.
#include "app/BrowserWindowController.h"

#include "commands/ItemCommandTexts.h"
#include "commands/NewFileTemplates.h"
#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "platform/appkit/SheetPresenter.h"

#include <QAction>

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

void showCreationFailure(BrowserWindowController& pane, const Alert& alert)
{
    SheetPresenter::shared().begin(pane.window(), alert, nullptr);
}

} // namespace

void BrowserWindowController::createNewFolder()
{
    if (!requireFolder() || busy)
        return;
    FileURL created;
    try {
        // A dangling link named like a candidate takes its name: the engine tests existence
        // without following links, and goes on to the next number.
        created = FileMoves::makeFolder(untitledFolderName, directory);
    } catch (...) {
        const QString reason = OperationErrors::localizedDescription(std::current_exception());
        showCreationFailure(*this, ItemCommandTexts::newFolderFailed(reason));
        return;
    }
    registerCreationUndo(created, QStringLiteral("New Folder"));
    navigate(directory, false, created);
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
    FileURL created;
    try {
        created = FileMoves::createFile(chosen.fileName, directory, chosen.contents);
    } catch (...) {
        const QString reason = OperationErrors::localizedDescription(std::current_exception());
        showCreationFailure(*this, ItemCommandTexts::newFileFailed(reason));
        return;
    }
    registerCreationUndo(created, QStringLiteral("New File"));
    navigate(directory, false, created);
}

} // namespace qs
