#pragma once

#include "model/FileItemList.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/LatestTask.h"
#include "views/SelectionInfo.h"

#include <memory>
#include <optional>
#include <vector>

namespace qs {

// The reads behind the selection panel, done off the main thread: the records of selected
// items the pane has not loaded, and the slower facts of a single item, which are kept in a
// one-entry cache while the item's modification and change times stay the same (a chmod or
// chown changes the change time only).
namespace SelectionInfoJob {

// At most this many records are read for one refresh: the panel summarises a selection, and a
// summary of 500 reads as well as one of all.
inline constexpr size_t missingRecordLimit = 500;

struct Stamp {
    std::optional<double> modified;
    std::optional<double> changed;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct DetailsCache {
    FileURL url;
    Stamp stamp;
    SelectionInfo::Details details;
};

// What the pane keeps of the panel's reads: the newest read (a newer selection supersedes it)
// and the details cache.
struct PaneState {
    LatestTask read {QStringLiteral("selection info")};
    std::optional<DetailsCache> detailsCache;
    // How many times a single item's facts were read rather than taken from the cache (tests).
    int detailReads = 0;
};

// A large selection reaches the job without copies of its records, which on the main thread
// would cost more than the summary: the job takes them by number from the pane's shown list
// (shared, never changed), or looks its URLs up there.
struct Input {
    std::vector<FileItem> found;   // the pane's own records, in selection order
    FileItemList shown;            // the pane's shown items, for the two lists below
    std::vector<int> shownNumbers; // records of `shown` by number
    std::shared_ptr<const std::vector<FileURL>> lookedUp; // URLs whose records are in `shown`, or missing
    std::vector<FileURL> missing;  // selected URLs without a record, at most missingRecordLimit
    std::optional<DetailsCache> cache;
    // The desktop's applications, for the one that opens a single file (none: no application).
    std::shared_ptr<const DesktopApplicationIndex> applications;
};

struct Output {
    std::optional<SelectionInfo> info;
    std::optional<DetailsCache> cache; // the cache to keep (unchanged when none was read)
    size_t recordCount = 0;
    std::optional<FileItem> onlyRecord; // the record, when there is exactly one
    bool detailsWereRead = false;      // the single item's facts were read, not taken from the cache
};

// The facts of one item; absent where they cannot be read. The stat is of the item itself (a
// final link is not followed); whether it is a folder follows a link to one. Anything but a
// plain folder is opened by the first application the desktop associates with its type.
SelectionInfo::Details readDetails(const FileURL& url, const std::optional<FileStatus>& status,
    const DesktopApplicationIndex* applications);

// Reads the missing records, then the single item's facts (through the cache), and builds the
// summary. Reads the disk: never on the main thread.
Output run(const Input& input);

} // namespace SelectionInfoJob
} // namespace qs
