// Compress and Make Alias: one zip archive of the selection, or an alias (a symbolic link) of
// each selected item, made in the pane's folder. The states of either command:
//
//   idle → busy: the engine makes the items and a snapshot of each in one background task
//        → idle: undo registered (trashing what was made), the location entered again,
//          failures shown, and the items an archive could not hold named
//
// An item whose snapshot cannot be taken gets no undo and stays: without a snapshot the undo
// could trash an item that is no longer ours. Neither command selects what it made.
#include "app/BrowserWindowController.h"

#include "operations/FileMoves.h"
#include "operations/FileSnapshot.h"
#include "operations/FileUndo.h"
#include "operations/OperationError.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Tasks.h"

namespace qs {

namespace {

// What a command made, as undo transactions, the lines of what failed, and for an archive the
// items it could not hold, named in the summary shown after it.
struct CompressOrAliasRun {
    std::vector<FileUndo::Transaction> transactions;
    QStringList failures;
    std::optional<FileURL> archive;
    QStringList leftOut;
};

// The summary of an archive made without some of the items: which and why.
Alert leftOutSummary(const FileURL& archive, const QStringList& leftOut)
{
    Alert alert;
    alert.messageText = QStringLiteral("\u201C") + OperationErrors::displayName(archive.lastPathComponent())
        + QStringLiteral("\u201D was made without ") + QString::number(leftOut.size())
        + (leftOut.size() == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    alert.informativeText = leftOut.join(QLatin1Char('\n'));
    return alert;
}

// The undo step that trashes a created item; none when it cannot be captured.
std::optional<FileUndo::Step> trashingStepForMadeItem(const FileURL& created)
{
    try {
        return FileUndo::Step {created, std::nullopt,
                               FileSnapshot::capture(created, FileSnapshot::standardMaximumEntries)};
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string archiveNameFor(const std::vector<FileURL>& selection)
{
    return selection.size() == 1 ? selection.front().lastPathComponent() + ".zip" : std::string("Archive.zip");
}

CompressOrAliasRun compressInBackground(const std::vector<FileURL>& selection, const FileURL& folder)
{
    CompressOrAliasRun run;
    const FileMoves::ArchiveResult result = FileMoves::compressed(selection, folder, archiveNameFor(selection));
    if (result.archive)
        if (std::optional<FileUndo::Step> step = trashingStepForMadeItem(*result.archive))
            run.transactions.push_back({std::move(*step)});
    if (result.error)
        run.failures.append(*result.error);
    run.archive = result.archive;
    run.leftOut = result.leftOut;
    return run;
}

CompressOrAliasRun makeAliasesInBackground(const std::vector<FileURL>& selection, const FileURL& folder)
{
    CompressOrAliasRun run;
    for (const FileURL& item : selection) {
        const FileMoves::AliasResult result = FileMoves::madeAlias(item, folder);
        if (result.alias)
            if (std::optional<FileUndo::Step> step = trashingStepForMadeItem(*result.alias))
                run.transactions.push_back({std::move(*step)});
        if (result.error)
            run.failures.append(*result.error);
    }
    // The undo trashes the last alias made first.
    std::reverse(run.transactions.begin(), run.transactions.end());
    return run;
}

// Runs the work in the background with the pane busy, then registers its undo under the
// action name, enters the location again and shows the failures under the message.
template <typename Work>
void runCompressOrAlias(BrowserWindowController& pane, Work work, QString actionName, QString failureMessage)
{
    pane.setBusy(true);
    pane.updateStatus();
    auto finish = [&pane, actionName, failureMessage](CompressOrAliasRun run) {
        pane.setBusy(false);
        pane.updateStatus();
        if (!run.transactions.empty())
            pane.registerFileUndo(std::move(run.transactions), actionName);
        pane.reloadLocation();
        if (run.archive && !run.leftOut.isEmpty())
            SheetPresenter::shared().begin(pane.window(), leftOutSummary(*run.archive, run.leftOut), nullptr);
        if (run.failures.isEmpty())
            return;
        Alert alert;
        alert.messageText = failureMessage;
        alert.informativeText = run.failures.join(QStringLiteral("\n\n"));
        SheetPresenter::shared().begin(pane.window(), std::move(alert), nullptr);
    };
    auto failed = [finish](std::exception_ptr failure) {
        CompressOrAliasRun run;
        run.failures.append(OperationErrors::localizedDescription(failure));
        finish(std::move(run));
    };
    Tasks::shared().run(&pane, [work = std::move(work)](const CancellationToken&) { return work(); }, finish, failed);
}

} // namespace

void BrowserWindowController::compressSelection()
{
    const std::optional<std::vector<FileURL>> acting = selectionToActOn();
    if (!acting)
        return;
    const std::vector<FileURL>& selection = *acting;
    runCompressOrAlias(*this, [selection, folder = directory] { return compressInBackground(selection, folder); },
                QStringLiteral("Compress"), QStringLiteral("Couldn't compress the selected item(s)"));
}

void BrowserWindowController::makeAliasForSelection()
{
    const std::optional<std::vector<FileURL>> acting = selectionToActOn();
    if (!acting)
        return;
    const std::vector<FileURL>& selection = *acting;
    runCompressOrAlias(*this, [selection, folder = directory] { return makeAliasesInBackground(selection, folder); },
                QStringLiteral("Make Alias"), QStringLiteral("Couldn't create alias"));
}

void BrowserWindowController::registerBatchRenameAndArchiveActions()
{
    setActionHandler(QStringLiteral("showBatchRename"), [this](QObject*) { showBatchRename(); });
    setActionHandler(QStringLiteral("compressSelection"), [this](QObject*) { compressSelection(); });
    setActionHandler(QStringLiteral("makeAliasForSelection"), [this](QObject*) { makeAliasForSelection(); });
}

} // namespace qs
