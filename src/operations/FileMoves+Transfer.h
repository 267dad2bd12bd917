#pragma once

#include "operations/Cancellation.h"
#include "operations/FileMoves.h"
#include "operations/FileUndo.h"
#include "platform/foundation/FileURL.h"

#include <QString>

#include <exception>
#include <functional>
#include <vector>

// Copies and moves of a list of items into one folder, item by item. A failing item never ends
// the batch: it becomes one failure line and the next item follows.
namespace qs::FileMoves {

// The answer for a source whose name is taken in the destination folder.
enum class CollisionChoice {
    keepBoth, // transfer under the first free "copy" name
    replace,  // replace the occupying item, with recovery
    skip,     // leave this item where it is
    stop,     // end the operation; this item and all later ones are not attempted
    reject,   // refuse this item with the code 2 error
};

// One transferred item.
struct Transfer {
    FileURL source;
    FileURL destination; // the final name, after keep-both renaming
    std::vector<FileUndo::Step> undo; // empty when the undo snapshot failed

    friend bool operator==(const Transfer&, const Transfer&) = default;
};

struct Result {
    std::vector<FileURL> moved; // final destinations, also for copies, in processing order
    std::vector<Transfer> transfers;
    std::vector<FileURL> skipped;
    std::vector<FileURL> failed;
    std::vector<QString> failures; // one line per failed source
    std::vector<QString> warnings; // an entry may hold several lines
    // Every source not transferred: the skipped and failed ones when they were skipped or
    // failed, and on stop or cancellation the current and all later sources.
    std::vector<FileURL> remaining;

    // The sources never attempted: remaining without those skipped or failed; order kept.
    std::vector<FileURL> pending() const;
};

using CollisionAnswer = std::function<CollisionChoice(const FileURL& source)>;
// Items handled so far and the total.
using ItemProgress = std::function<void(int handled, int total)>;

// Copies (copying) or moves the sources into destinationFolder. Never throws; isCancelled is
// the running task's flag, looked at before every item and inside the copy and move.
Result transfer(const std::vector<FileURL>& sources, const FileURL& destinationFolder, bool copying,
                const CollisionAnswer& collision, const ByteProgress& byteProgress = {},
                const ItemProgress& progress = {}, const IsCancelled& isCancelled = {});

// The transfer with copying; every collision is answered keepBoth unless told otherwise
// (what Duplicate uses).
Result copy(const std::vector<FileURL>& sources, const FileURL& destinationFolder,
            const CollisionAnswer& collision = {}, const ByteProgress& byteProgress = {},
            const ItemProgress& progress = {}, const IsCancelled& isCancelled = {});

// The transfer without copying.
Result move(const std::vector<FileURL>& sources, const FileURL& destinationFolder,
            const CollisionAnswer& collision, const ByteProgress& byteProgress = {},
            const ItemProgress& progress = {}, const IsCancelled& isCancelled = {});

// The failure line of one source: its name, ": " and the error's text; when the destination
// folder is gone, a line saying it is no longer available.
QString failureText(const FileURL& source, const std::exception_ptr& error, const FileURL& destinationFolder);

} // namespace qs::FileMoves
