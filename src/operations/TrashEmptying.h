#pragma once

#include "operations/Cancellation.h"
#include "platform/foundation/FileURL.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Empty Trash: measure what the confirmation asks about, then delete exactly that.
namespace qs::TrashEmptying {

struct Scope {
    // One top-level item of the Trash as it was measured: its name, inode and status change
    // time (which the move into the Trash sets), so that an item trashed under the same name
    // while the question was open is not taken for it, even when it reuses the inode number.
    struct Item {
        std::string name;
        uint64_t inode = 0;
        int64_t changed = 0; // nanoseconds
        friend bool operator==(const Item&, const Item&) = default;
    };

    int items = 0;     // top-level items, ".DS_Store" not counted
    int64_t bytes = 0; // allocated size of every regular file in them, at any depth
    std::vector<Item> measured;

    friend bool operator==(const Scope&, const Scope&) = default;
};

struct Outcome {
    int removed = 0;
    QStringList failures; // "<name>: <reason>", or the one line "The Trash could not be read."
};

// Measures the trash folder (the one holding "files" and "info"); nothing when its items
// cannot be listed.
std::optional<Scope> scope(const FileURL& trashFolder);

// Deletes the items that were measured and are still there (each with its .trashinfo), after
// clearing the immutable flag of everything in them. Items trashed since the measure stay.
// Then the .trashinfo records whose item is gone (a trash stopped before its item moved) go
// too. Looks at cancellation before each item. Never throws.
Outcome empty(const FileURL& trashFolder, const Scope& confirmed, const IsCancelled& isCancelled = {});

} // namespace qs::TrashEmptying
