// The pane's commands that copy and move items between folders: the cut list, copy and paste
// through the pasteboard, Duplicate, Group into a folder, and the transfer road every paste,
// group and drop ends in.
//
// The road, for one transfer:
//   prefilter  in the background: normalise the sources, drop moves into their own folder,
//              find the collisions (busy is already set, so no second operation starts)
//   nothing    nothing left to do: busy cleared, a cut-list paste empties the cut list
//   questions  one collision sheet after another, each answered asynchronously; Stop ends
//              the road with nothing done and the cut list as it was
//   transfer   the engine through the runner, with the answers looked up by source
//   finish     what did not go stays cut, undo, operation log, refresh (or the caller's
//              completion), then the summary sheet when something did not plainly go through
#include "app/BrowserWindowController.h"

#include "commands/CollisionQuestions.h"
#include "operations/CollisionAnswers.h"
#include "commands/MoveUndoRecord.h"
#include "operations/FileMoves+Transfer.h"
#include "operations/OperationLog.h"
#include "operations/TrashJournal.h"
#include "operations/TrashRecovery.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Tasks.h"
#include "terminal/ThemedTerminalView.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <unordered_map>
#include <utility>

namespace qs {

namespace {

// The name Group into Folder gives its new folder; the engine picks "… 2" and on when taken.
const std::string groupFolderName = "New Folder With Items";

// A terminal of the pane with the keyboard focus takes copy (its selected text, or a beep)
// and paste (the pasteboard's text); the files are not touched then.
bool focusedTerminalCopied(BrowserWindowController& pane)
{
    ThemedTerminalView* terminal = pane.focusedTerminal();
    if (!terminal)
        return false;
    if (!terminal->copy())
        Beep::beep();
    return true;
}

bool focusedTerminalPasted(BrowserWindowController& pane)
{
    ThemedTerminalView* terminal = pane.focusedTerminal();
    if (!terminal)
        return false;
    terminal->paste();
    return true;
}

// What one entry into the transfer road passes along to its later steps.
struct TransferRequest {
    FileURL destination;
    bool copying = false;
    QString actionName;
    bool updatesCut = false;
    std::function<void(const FileMoves::Result&)> completion;
};

void showTransferSheet(BrowserWindowController& pane, const QString& message, const QString& informative)
{
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    SheetPresenter::shared().begin(pane.window(), std::move(alert), [](const AlertResponse&) { });
}

// The views draw cut items dimmed, so a change of the cut list only needs them drawn again. A
// reload would rebuild every row, and drop the selection the user has just cut, for a change
// of look. The items are drawn by the scrolled lists of each view, also those a view holds
// inside (the gallery's strip, the browser's columns): a view asked to draw itself again does
// not draw the lists inside it.
void redrawCutItems(BrowserWindowController& pane)
{
    for (QWidget* view : pane.shownViews()) {
        if (!view)
            continue;
        QList<QAbstractScrollArea*> lists = view->findChildren<QAbstractScrollArea*>();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
            lists.prepend(area);
        for (QAbstractScrollArea* list : lists)
            list->viewport()->update();
    }
}

void endWithoutTransfer(BrowserWindowController& pane)
{
    pane.setBusy(false);
    pane.updateStatus();
}

// An item moved out of a trash folder leaves no record of itself there (its .trashinfo and its
// size line), as Put Back and undo do; its undo step keeps the place the record named, so that
// undoing the move trashes it again as coming from there and Put Back takes it home. In the
// background, after the engine's run; the journal is asked once, for those items only.
void forgetItemsThatLeftTheTrash(FileMoves::Result& result, const FileURL& journal)
{
    std::vector<FileMoves::Transfer*> leftTheTrash;
    std::vector<FileURL> places;
    for (FileMoves::Transfer& transfer : result.transfers)
        if (Trash::current().trashFolderHolding(transfer.source)) {
            leftTheTrash.push_back(&transfer);
            places.push_back(transfer.source);
        }
    if (places.empty())
        return;
    std::unordered_map<std::string, TrashJournal::Record> records;
    for (TrashJournal::Record& record : TrashJournal::find(places, journal))
        records.emplace(TrashJournal::key(record.trashedAt), std::move(record));
    for (FileMoves::Transfer* transfer : leftTheTrash) {
        std::vector<TrashJournal::Record> own;
        if (const auto found = records.find(TrashJournal::key(transfer->source)); found != records.end())
            own.push_back(found->second);
        const std::optional<FileURL> origin = TrashRecovery::originalPlace(transfer->source, own);
        for (FileUndo::Step& step : transfer->undo)
            step.trashOrigin = origin;
        Trash::current().forgetItem(transfer->source);
    }
}

void finishTransfer(BrowserWindowController& pane, const TransferRequest& request, const FileMoves::Result& result)
{
    if (request.updatesCut) {
        pane.cutItems = result.remaining;
        redrawCutItems(pane);
        pane.updateStatus();
    }
    if (!result.transfers.empty())
        pane.registerMoveUndo(result.transfers, request.actionName);
    OperationLog::shared().record(request.copying ? QStringLiteral("copy") : QStringLiteral("move"), result);
    if (request.completion)
        request.completion(result);
    else
        pane.reloadLocation();
    pane.presentSummary(result, request.copying ? QStringLiteral("Copied") : QStringLiteral("Moved"));
}

// A transfer into the shown folder shows its items as they land, as a long undo does: the
// folder is read again as they come (an emptied one at the first items done), and from the
// moment it is asked for an empty list says it is being read rather than that the folder is
// empty.
void followIntoShownFolder(BrowserWindowController& pane, const FileURL& destination)
{
    const FileURL* shown = pane.location.folderURL();
    if (shown && shown->standardized().path() == destination.standardized().path())
        pane.setBusyFollowingDisk();
}

void runTransfer(BrowserWindowController& pane, const TransferRequest& request, const std::vector<FileURL>& sources,
                 const FileMoves::CollisionAnswers& answers)
{
    pane.runMoveOrCopy(
        [sources, destination = request.destination, copying = request.copying, collision = answers.function(),
            journal = TrashJournal::defaultDirectory()](const FileMoves::ItemProgress& itemProgress,
            const ByteProgress& byteProgress, const IsCancelled& isCancelled) {
            FileMoves::Result result = FileMoves::transfer(
                sources, destination, copying, collision, byteProgress, itemProgress, isCancelled);
            if (!copying)
                forgetItemsThatLeftTheTrash(result, journal);
            return result;
        },
        [&pane, request](const FileMoves::Result& result) { finishTransfer(pane, request, result); });
}

void transferPlanned(BrowserWindowController& pane, const TransferRequest& request, FileMoves::TransferPlan plan)
{
    if (plan.sources.empty()) {
        pane.setBusy(false);
        if (request.updatesCut)
            pane.cutItems.clear();
        redrawCutItems(pane);
        pane.updateStatus();
        return;
    }
    // While the questions are asked the transfer can be stopped as while it runs (a quit or a
    // close that stops the pane's work): the question showing is withdrawn as if answered
    // Stop, and no further one is asked.
    QPointer<BrowserWindowController> guard(&pane);
    struct Questions {
        bool stopped = false;
        QString showing;
    };
    auto questions = std::make_shared<Questions>();
    pane.cancelCurrentOperation = [guard, questions] {
        questions->stopped = true;
        if (guard)
            SheetPresenter::shared().withdraw(guard->window(), questions->showing, AlertResponse {alertCancelledReturn});
    };
    pane.updateStatus();
    CollisionQuestions::ask(
        std::move(plan.collisions), request.destination,
        [guard, questions](const FileURL& source, const FileURL& destination,
            std::function<void(const CollisionQuestions::Answer&)> answered) {
            if (!guard)
                return;
            if (questions->stopped) {
                answered({FileMoves::CollisionChoice::stop, true});
                return;
            }
            questions->showing = guard->collisionChoice(source, destination,
                [answered = std::move(answered)](FileMoves::CollisionChoice choice, bool applyToAll) {
                    answered({choice, applyToAll});
                });
        },
        [guard, request, sources = std::move(plan.sources)](std::optional<FileMoves::CollisionAnswers> answers) {
            if (!guard)
                return;
            guard->cancelCurrentOperation = nullptr;
            if (!answers)
                endWithoutTransfer(*guard);
            else
                runTransfer(*guard, request, sources, *answers);
        });
}

} // namespace

void BrowserWindowController::registerTransferActions()
{
    const std::pair<const char*, void (BrowserWindowController::*)()> plain[] = {
        {"cut", &BrowserWindowController::cut},
        {"cancelCut", &BrowserWindowController::cancelCut},
        {"copySelection", &BrowserWindowController::copySelection},
        {"paste", &BrowserWindowController::paste},
        {"pasteCopy", &BrowserWindowController::pasteCopy},
        {"pasteMove", &BrowserWindowController::pasteMove},
        {"duplicateSelection", &BrowserWindowController::duplicateSelection},
        {"groupSelectionIntoFolder", &BrowserWindowController::groupSelectionIntoFolder},
        {"cancelCurrentFileOperation", &BrowserWindowController::cancelCurrentFileOperation},
    };
    for (const auto& [action, member] : plain)
        setActionHandler(QString::fromLatin1(action), [this, member = member](QObject*) { (this->*member)(); });
    connect(cancelOperationButton, &QPushButton::clicked, this, &BrowserWindowController::cancelCurrentFileOperation);
}

void BrowserWindowController::cut()
{
    if (busy)
        return;
    // The selection is read once: the cut list and the status line share it. The selection
    // itself is as it was, so the panels that show it are left alone.
    const std::shared_ptr<const std::vector<FileURL>> selection = sharedSelectedURLs();
    if (selection->empty())
        return;
    cutItems = selection;
    redrawCutItems(*this);
    const std::shared_ptr<const std::vector<FileURL>> heldBefore = std::exchange(selectedURLsCache, selection);
    updateStatusLine();
    selectedURLsCache = heldBefore;
}

void BrowserWindowController::cancelCut()
{
    if (busy)
        return;
    cutItems.clear();
    redrawCutItems(*this);
    updateStatusLine();
}

void BrowserWindowController::copySelection()
{
    if (focusedTerminalCopied(*this))
        return;
    const std::vector<FileURL> selection = selectedURLs();
    if (selection.empty()) {
        Beep::beep();
        return;
    }
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.writeFileURLs(selection);
    if (!cutItems.empty()) {
        cutItems.clear();
        redrawCutItems(*this);
        updateStatusLine();
    }
}

void BrowserWindowController::paste()
{
    if (!requireFolder() || busy || cutItems.empty())
        return;
    setBusy(true);
    updateStatus();
    performTransfer(cutItems.urls(), directory, false, QStringLiteral("Move"), true);
}

void BrowserWindowController::pasteCopy()
{
    if (!focusedTerminalPasted(*this))
        pasteFromPasteboard(false);
}

void BrowserWindowController::pasteMove()
{
    if (!focusedTerminalPasted(*this))
        pasteFromPasteboard(true);
}

void BrowserWindowController::pasteFromPasteboard(bool asMove)
{
    if (!requireFolder())
        return;
    const std::vector<FileURL> urls = Pasteboard::general().fileURLs();
    if (urls.empty()) {
        Beep::beep();
        return;
    }
    if (!asMove) {
        pasteCopyFromPasteboard(urls);
        return;
    }
    if (busy)
        return;
    setBusy(true);
    updateStatus();
    performTransfer(urls, directory, false, QStringLiteral("Move"), false);
}

void BrowserWindowController::pasteCopyFromPasteboard(const std::vector<FileURL>& urls)
{
    if (busy)
        return;
    setBusy(true);
    updateStatus();
    performTransfer(urls, directory, true, QStringLiteral("Copy"), false);
}

void BrowserWindowController::duplicateSelection()
{
    const std::optional<std::vector<FileURL>> acting = selectionToActOn();
    if (!acting)
        return;
    const std::vector<FileURL>& selection = *acting;
    // The work captures the selection and the folder shown now; every collision gets a free
    // "copy" name, so Duplicate never asks.
    followIntoShownFolder(*this, directory);
    runMoveOrCopy(
        [selection, folder = directory](const FileMoves::ItemProgress& itemProgress, const ByteProgress& byteProgress,
            const IsCancelled& isCancelled) {
            return FileMoves::copy(selection, folder,
                [](const FileURL&) { return FileMoves::CollisionChoice::keepBoth; }, byteProgress, itemProgress,
                isCancelled);
        },
        [this](const FileMoves::Result& result) {
            OperationLog::shared().record(QStringLiteral("duplicate"), result);
            registerMoveUndo(result.transfers, QStringLiteral("Duplicate"));
            reloadLocation();
            presentSummary(result, QStringLiteral("Duplicated"));
        });
}

void BrowserWindowController::groupSelectionIntoFolder()
{
    if (!requireFolder() || busy)
        return;
    const std::vector<FileURL> selection = selectedURLs();
    if (selection.empty()) {
        Beep::beep();
        return;
    }
    setBusy(true);
    updateStatus();
    const auto couldNotCreate = [this] {
        endWithoutTransfer(*this);
        showTransferSheet(*this, QStringLiteral("Couldn't create a new folder"),
            QStringLiteral("The folder could not be created here."));
    };
    // The folder is made in the background like every other change on disk: the shown folder
    // may lie on a mount that answers late.
    Tasks::shared().run(
        this, [folder = directory](const CancellationToken&) { return FileMoves::createFolder(groupFolderName, folder); },
        [this, selection, couldNotCreate](const std::optional<FileURL>& created) {
            if (!created) {
                couldNotCreate();
                return;
            }
            QPointer<BrowserWindowController> guard(this);
            performTransfer(selection, *created, false, QStringLiteral("Group Items"), false,
                [guard, folder = created->asDirectory()](const FileMoves::Result&) {
                    if (!guard)
                        return;
                    // The folder is not part of the undo: undoing moves the items back out and
                    // leaves it where it is.
                    guard->navigate(guard->directory, false, folder);
                });
        },
        [couldNotCreate](std::exception_ptr) { couldNotCreate(); });
}

void BrowserWindowController::performTransfer(const std::vector<FileURL>& sources, const FileURL& destination,
                                              bool copying, const QString& actionName, bool updatesCut,
                                              std::function<void(const FileMoves::Result&)> completion)
{
    TransferRequest request{destination, copying, actionName, updatesCut, std::move(completion)};
    followIntoShownFolder(*this, destination);
    Tasks::shared().run(
        this,
        [sources, destination, copying](const CancellationToken&) {
            return FileMoves::planTransfer(sources, destination, copying);
        },
        [this, request](FileMoves::TransferPlan plan) { transferPlanned(*this, request, std::move(plan)); },
        [this](std::exception_ptr) { endWithoutTransfer(*this); });
}

} // namespace qs
