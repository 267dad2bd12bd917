#include "app/JournalPruning.h"

#include "app/AppIdentity.h"
#include "app/AppTrace.h"
#include "operations/BatchRename.h"
#include "operations/FileReplacement.h"
#include "operations/JournalFiles.h"
#include "operations/RenamePlanJournal.h"
#include "operations/ReplacementJournal.h"
#include "operations/TrashJournal.h"
#include "operations/TrashRecordFiles.h"
#include "operations/TrashReservations.h"
#include "platform/files/Trash.h"
#include "platform/files/TrashDirectorySizes.h"
#include "platform/foundation/Tasks.h"

#include <QDateTime>
#include <QDebug>
#include <QStandardPaths>

#include <unordered_set>

namespace qs::JournalPruning {

namespace {

// 2001-01-01 00:00:00 UTC in Unix time.
constexpr double unixTimeOf2001 = 978307200.0;

double nowSince2001()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - unixTimeOf2001;
}

FileURL journalFolder(const FileURL& applicationSupport, const char* name)
{
    return applicationSupport.appendingPathComponent(AppIdentity::bundleIdentifier, true)
        .appendingPathComponent(std::string(name), true);
}

template <typename Step>
void swallowingFailures(Step step)
{
    // A step that fails is left for a later launch; a cancelled one (the program is ending)
    // ends the clean-up.
    try {
        Task::checkCancellation();
        step();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        qCDebug(appTrace) << "journal pruning step failed:" << error.what();
    } catch (...) {
        qCDebug(appTrace) << "journal pruning step failed";
    }
}

} // namespace

FileURL replacementJournalFolder(const FileURL& applicationSupport)
{
    return journalFolder(applicationSupport, "ReplacementRecovery");
}

FileURL trashJournalFolder(const FileURL& applicationSupport)
{
    return journalFolder(applicationSupport, TrashJournal::folderName);
}

FileURL renamePlanFolder(const FileURL& applicationSupport)
{
    return journalFolder(applicationSupport, RenamePlanJournal::folderName);
}

void runAll(const FileURL& applicationSupport, double now)
{
    const FileURL replacements = replacementJournalFolder(applicationSupport);
    // Batch renames a crash cut short: every item to its old or its new name.
    swallowingFailures([&] {
        // No window can show them at this point; the log at least says where items were left.
        for (const BatchRename::Outcome& outcome : BatchRename::recoverInterrupted(renamePlanFolder(applicationSupport)))
            for (const QString& line : outcome.failures)
                qWarning("Interrupted batch rename: %s", qUtf8Printable(line));
    });
    // Recovery comes first: an interrupted replacement must get its item back before its
    // record can be judged finished.
    swallowingFailures([&] { FileReplacement::recoverInterrupted(replacements); });
    swallowingFailures([&] { ReplacementJournal::prune(replacementRecordAge, replacements, now); });
    // Records a Move to Trash reserved for items a crash kept from moving.
    swallowingFailures([&] { TrashReservations::recover(trashJournalFolder(applicationSupport)); });
    // The size cache of each trash folder the journal knows, and of the home trash, drops the
    // lines of folders other programs restored or emptied.
    swallowingFailures([&] {
        std::vector<FileURL> trashFolders{Trash::current().locations().homeTrash};
        TrashJournal::prune(trashJournalFolder(applicationSupport), &trashFolders);
        std::unordered_set<std::string> tidied;
        for (const FileURL& trashFolder : trashFolders)
            if (tidied.insert(TrashJournal::key(trashFolder)).second)
                TrashDirectorySizes::prune(trashFolder);
    });
    // Temporary files of record writes a crash cut short are never read; they only take room.
    const FileURL trashJournal = trashJournalFolder(applicationSupport);
    for (const FileURL& folder : {replacements, trashJournal, TrashRecordFiles::commandsFolder(trashJournal)})
        JournalFiles::removeLeftoverTemporaries(folder, now + unixTimeOf2001);
}

void startInBackground()
{
    const FileURL applicationSupport
        = FileURL::fromPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), true);
    const double now = nowSince2001();
    // Replacements wait from now until the recovery has run (or the task was dropped unrun).
    auto recovery = std::make_shared<FileReplacement::RecoveryHold>();
    Tasks::shared().run([applicationSupport, now, recovery](const CancellationToken&) {
        runAll(applicationSupport, now);
        recovery->release();
    });
}

} // namespace qs::JournalPruning
