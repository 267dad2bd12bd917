#pragma once

#include "platform/files/FileDescriptor.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/JsonCoding.h"

#include <QUuid>

#include <cstdint>
#include <vector>

// The durable plan of a batch rename: for every item its old place, the hidden working name it
// is parked under between the two phases, and its new place. The plan is on the disk before
// the first item moves, so that a launch after a crash can find every item of a batch that was
// cut short and bring it to its old or its new name.
//
// One JSON file per batch, named by the plan's id, in a private folder next to the other
// journals. A running batch holds an exclusive lock on its plan's file for as long as it runs;
// the lock dies with the process, so a plan that can be locked by someone else was left behind.
namespace qs::RenamePlanJournal {

// The journal folder's place inside the application's own data folder.
inline constexpr const char* folderName = "RenamePlans";

struct Item {
    FileURL oldURL;
    FileURL workingURL;
    FileURL newURL;
    // The item's inode when the plan was made (0 when unknown): tells the item from another
    // one of the batch when both its old and its new name are taken.
    uint64_t inode = 0;

    friend bool operator==(const Item&, const Item&) = default;
};

struct Record {
    QUuid id;
    double date = 0; // seconds since 2001-01-01 UTC
    std::vector<Item> items; // in plan order

    friend bool operator==(const Record&, const Record&) = default;

    JsonCoding::Json toJson() const;
    // Throws JsonCoding::DecodingError unless every key is there and well formed.
    static Record fromJson(const JsonCoding::Json& json);
};

// A plan's file, locked while this object holds it.
class Handle {
public:
    Handle() = default;
    Handle(FileURL url, FileDescriptor lock) : url_(std::move(url)), lock_(std::move(lock)) {}

    bool isOpen() const { return lock_.isOpen(); }
    const FileURL& url() const { return url_; }
    // The batch is settled: deletes the plan, then lets go of its lock. A failed deletion is
    // harmless (a later launch finds nothing left to do) and is ignored.
    void remove();
    // Lets go of the lock and keeps the plan for a later launch.
    void release() { lock_.reset(); }

private:
    FileURL url_;
    FileDescriptor lock_;
};

// RenamePlans in the application's folder under the data home (not created here).
FileURL defaultDirectory();

// Writes the plan, locked from its creation on, and flushes it once: the file, then the
// folder. Throws the POSIX error and leaves nothing behind on failure.
Handle save(const Record& record, const FileURL& folder);

struct LeftBehind {
    Record record;
    Handle handle; // holds the plan's lock
};

// The plans in the folder that no running batch holds, oldest first, each locked for the
// caller. Plan files that cannot be read are left alone; the remains of a plan whose writing
// was cut short (its batch never began) are deleted. Never throws.
std::vector<LeftBehind> leftBehind(const FileURL& folder);

} // namespace qs::RenamePlanJournal
