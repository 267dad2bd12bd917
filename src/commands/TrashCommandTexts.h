#pragma once

#include "operations/TrashEmptying.h"
#include "operations/TrashJournal.h"
#include "operations/TrashRecovery.h"
#include "platform/appkit/Alert.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The sheets and questions of the Trash commands (Move to Trash, Put Back, Empty Trash). Pure:
// no state, no interface, no file access. Names inside the texts stand in curly quotes.
namespace qs::TrashCommandTexts {

// --- Move to Trash ---------------------------------------------------------------------------

// The items that could not be trashed, or were trashed without undo or record: one problem
// per paragraph.
Alert trashProblems(const QStringList& problems);

// --- Put Back --------------------------------------------------------------------------------

// "• old → new" for each item that went back under a new name, under their heading.
QString renamedNote(const std::vector<std::pair<FileURL, FileURL>>& renamed);
// Why items that neither the journal nor a .trashinfo places stay in the Trash (items made
// inside the Trash, for one), naming them: several are listed by name, the first few of them.
QString unknownNote(const std::vector<FileURL>& unknown);
// The notes of one run, in their order: renamed, unknown, failures; none may be missing.
QStringList putBackNotes(const TrashRecovery::Outcome& outcome);
// The question about items changed since they were trashed: "Put Back Anyway" first, then
// "Leave in Trash".
Alert changedQuestion(const std::vector<TrashJournal::Record>& changed);
// The sheet of a run's notes, titled by whether anything went back; nothing without notes.
std::optional<Alert> putBackNotesSheet(const QStringList& notes, bool anythingRestored);

// --- Empty Trash -----------------------------------------------------------------------------

// The Trash cannot be listed: show the folder holding it (where its owner and permissions can
// be checked), or cancel.
Alert cannotSeeTrash();
Alert alreadyEmpty();
// "Permanently delete N item(s)?", critical, its first button "Empty Trash" destructive.
Alert emptyQuestion(const TrashEmptying::Scope& scope);
// "Deleted X of Y." and the failure lines.
Alert emptyFailures(int removed, int measured, const QStringList& failures);

} // namespace qs::TrashCommandTexts
