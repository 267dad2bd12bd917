#pragma once

#include "operations/FileSnapshot.h"
#include "platform/foundation/FileURL.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The durable record of every replace operation: which item replaced which, where the previous
// destination went in the Trash, a snapshot of it, and how far the operation got. One JSON file
// per record, named by its id, in a private folder; each write is atomic and on disk before
// the operation goes on.
namespace qs::ReplacementJournal {

// The states a replace operation writes (the file holds free text).
namespace State {
inline const QString preparing = QStringLiteral("preparing");           // destination untouched yet
inline const QString backedUp = QStringLiteral("backedUp");             // previous destination in the Trash, recorded
inline const QString completed = QStringLiteral("completed");
inline const QString rolledBack = QStringLiteral("rolledBack");
inline const QString recoveryNeeded = QStringLiteral("recoveryNeeded"); // previous destination still in the Trash
} // namespace State

// Finished records older than this (90 days) are pruned at launch.
inline constexpr double standardPruneAge = 7776000;
// The journal folder's place inside the application's own data folder.
inline constexpr const char* folderName = "ReplacementRecovery";

struct Record {
    QUuid id;
    double date = 0; // seconds since 2001-01-01 UTC, when the operation began
    FileURL source;
    FileURL destination;
    bool copying = false;
    std::optional<FileURL> displaced;
    QString state;
    std::optional<FileSnapshot> displacedSnapshot;
    // Why the launch's recovery could not finish the record, when it gave up on it.
    std::optional<QString> note;

    friend bool operator==(const Record&, const Record&) = default;

    JsonCoding::Json toJson() const;
    // Throws JsonCoding::DecodingError for a record that is not whole.
    static Record fromJson(const JsonCoding::Json& json);
};

// The folder every user of the journal passes in: ReplacementRecovery inside the
// application's folder under the data home.
FileURL standardFolder();

// Writes (or overwrites) the record's file: the folder is made (mode 0700) when missing, the
// data goes to a temporary file that is flushed and renamed over the record's file, and the
// folder is flushed. Throws the error of the step that failed.
void save(const Record& record, const FileURL& folder);

// Every record that reads well, newest first (equal dates keep the listing's order). Files
// that are not named *.json, or that cannot be read or decoded, are skipped. Empty when the
// folder does not exist; throws only when it exists and cannot be listed.
std::vector<Record> load(const FileURL& folder);

// Deletes the record's file; a failure is ignored.
void remove(const Record& record, const FileURL& folder);

// Removes "completed" and "rolledBack" records older than olderThan seconds at now (seconds
// since 2001); answers how many. Never throws.
int prune(double olderThan, const FileURL& folder, double now);

} // namespace qs::ReplacementJournal
