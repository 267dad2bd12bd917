#pragma once

#include "operations/FileMoves+Transfer.h"
#include "platform/foundation/FileURL.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

// Finding the collisions of a transfer before it starts, and collecting the user's answers to
// them; the engine then only looks answers up.
namespace qs::FileMoves {

// Whether source's own folder is folder: paths compared as text after resolving symbolic links
// and standardizing (a move of such an item has nothing to do).
bool isAlreadyIn(const FileURL& source, const FileURL& folder);

struct TransferPlan {
    std::vector<FileURL> sources;    // normalized; for a move without those already there
    std::vector<FileURL> collisions; // in source order
};

// Normalizes the sources and finds the collisions: a name already seen in this batch (names
// equal as canonically equivalent text), or else a name that exists at the destination (a
// dangling link counts). The first of a repeated name collides only when it exists there.
TransferPlan planTransfer(const std::vector<FileURL>& sources, const FileURL& destinationFolder, bool copying);

// The answers of one operation, keyed by source.
class CollisionAnswers {
public:
    struct Answer {
        CollisionChoice choice = CollisionChoice::reject;
        bool applyToAll = false;
    };
    // Asks one collision (the source and the destination folder).
    using Ask = std::function<Answer(const FileURL& source, const FileURL& destinationFolder)>;

    // Asks the collisions one at a time, in order; an answer with applyToAll answers every
    // later collision without asking. Nothing when an answer was stop: the operation ends with
    // nothing done.
    static std::optional<CollisionAnswers> collect(const std::vector<FileURL>& collisions,
                                                   const FileURL& destinationFolder, const Ask& ask);

    void set(const FileURL& source, CollisionChoice choice) { answers_[source] = choice; }
    // The stored answer; reject for a source without one.
    CollisionChoice choice(const FileURL& source) const;
    // The collision function the engine is given (holds a copy of the answers).
    CollisionAnswer function() const;
    size_t size() const { return answers_.size(); }

private:
    std::map<FileURL, CollisionChoice> answers_;
};

} // namespace qs::FileMoves
