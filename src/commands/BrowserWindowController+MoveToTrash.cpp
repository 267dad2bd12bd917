// Move to Trash. The states of one command:
//
//   idle → busy: moves, undo steps and journal records in one background task, with the
//          progress line and the Stop button of copies (a stop leaves the items not reached
//          yet where they are); the views follow the disk meanwhile, so the items leave
//          them as they go
//        → (refusals for lack of rights) the retry with administrator rights in a second task,
//          which waits for the password prompt; none when the Trash itself cannot be listed:
//          the Trash's own sheet says so, and the refused items stay where they are
//        → idle: log entry, undo registered, the location entered again, problems shown
//
// Items moved with administrator rights get no journal record and no undo. Every hop back to
// the main thread holds the pane weakly (the task service drops results for a pane that is
// gone) and no exception leaves a task: a failure becomes a problem line, so the pane never
// stays busy.
#include "app/BrowserWindowController.h"

#include "commands/PaneOperationProgress.h"
#include "commands/TrashCommandTexts.h"
#include "commands/TrashCommandWork.h"
#include "operations/OperationError.h"
#include "operations/OperationLog.h"
#include "operations/StagingFolders.h"
#include "operations/TrashFolders.h"
#include "operations/TrashJournal.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Tasks.h"

#include <memory>

#include <unistd.h>

namespace qs {

namespace {

// The answer of the first task, with what the retry adds to it.
struct MoveToTrashRun {
    TrashCommandWork::TrashBatch batch;
    int movedWithAdministratorRights = 0;
};

void finishMoveToTrash(BrowserWindowController& pane, MoveToTrashRun run)
{
    PaneOperationProgress::end(pane);
    if (run.batch.trashUnreadable)
        pane.showCannotSeeTrash();
    pane.setBusy(false);
    pane.updateStatus();
    OperationLog::shared().record(QStringLiteral("trash"), int(run.batch.undo.size()) + run.movedWithAdministratorRights, 0,
                                  int(run.batch.problems.size()), 0);
    if (!run.batch.undo.empty())
        pane.registerFileUndo(std::move(run.batch.undo), QStringLiteral("Move to Trash"));
    pane.reloadLocation();
    if (!run.batch.problems.isEmpty())
        SheetPresenter::shared().begin(pane.window(), TrashCommandTexts::trashProblems(run.batch.problems), nullptr);
}

// A task that failed outside the engine's own reporting still ends the command.
std::function<void(std::exception_ptr)> endingWithProblem(BrowserWindowController& pane,
                                                          std::shared_ptr<MoveToTrashRun> run)
{
    return [&pane, run](std::exception_ptr failure) {
        run->batch.problems << OperationErrors::localizedDescription(failure);
        finishMoveToTrash(pane, std::move(*run));
    };
}

void retryRefusals(BrowserWindowController& pane, std::shared_ptr<MoveToTrashRun> run)
{
    const std::vector<TrashRefusal> denied = run->batch.denied;
    const FileURL trashFolder = Trash::current().locations().homeTrash;
    Tasks::shared().run(
        &pane,
        [denied, trashFolder](const CancellationToken&) {
            return TrashCommandWork::retryWithAdministratorRights(denied, trashFolder);
        },
        [&pane, run](PrivilegedTrash::Outcome outcome) {
            run->movedWithAdministratorRights = int(outcome.moved.size());
            run->batch.problems << outcome.problems;
            finishMoveToTrash(pane, std::move(*run));
        },
        endingWithProblem(pane, run));
}

} // namespace

bool BrowserWindowController::showsFolderInTrash() const
{
    const FileURL* folder = location.folderURL();
    return folder && TrashFolders::isInsideTrash(*folder, Trash::current().locations().homeTrash, uint32_t(::getuid()));
}

void BrowserWindowController::moveSelectionToTrash()
{
    // Items in the Trash are already there: moving them again would lose where they came from.
    if (showsFolderInTrash()) {
        if (!busy)
            Beep::beep();
        return;
    }
    const std::optional<std::vector<FileURL>> acting = selectionToActOn();
    if (!acting)
        return;
    const std::vector<FileURL>& selection = *acting;
    // The items leave the views as they go, not all at once when the command ends.
    setBusyFollowingDisk();
    const FileURL journal = TrashJournal::defaultDirectory();
    const double date = StagingFolders::now();
    const FileURL trashFiles = trashURL();
    auto run = std::make_shared<MoveToTrashRun>();
    const auto [progress, stopped] = PaneOperationProgress::startStoppable(*this);
    Tasks::shared().run(
        this,
        [selection, journal, date, trashFiles, progress = progress, stopped = stopped](const CancellationToken&) {
            return TrashCommandWork::moveToTrash(selection, journal, date, trashFiles, progress, stopped);
        },
        [this, run](TrashCommandWork::TrashBatch batch) {
            // Stop applies to the moves alone: the retry waits on the password prompt.
            PaneOperationProgress::end(*this);
            run->batch = std::move(batch);
            if (run->batch.denied.empty() || run->batch.trashUnreadable)
                finishMoveToTrash(*this, std::move(*run));
            else
                retryRefusals(*this, run);
        },
        endingWithProblem(*this, run));
}

} // namespace qs
