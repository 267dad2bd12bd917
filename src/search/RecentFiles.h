#pragma once

#include "model/FileItem.h"
#include "platform/foundation/LatestTask.h"
#include "search/SpotlightGather.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qs {

// Recents: the items of the home folder that have a last-use date and are content or an
// archive, newest first. Main thread only.
class RecentFiles {
public:
    struct Entry {
        FileURL url;
        std::optional<double> lastUsed;
    };
    using Completion = std::function<void(std::vector<Entry>)>;
    using RowsCompletion = std::function<void(std::vector<FileItem>)>;

    // The query of Recents, as the platform writes it.
    static const QString queryText;

    // The newest `limit` entries, by last use, undated ones after every dated one and equal
    // dates in the query's order. An unreadable query text gives an empty list at once.
    void load(int limit, Completion completion);
    // load(), then the rows of the entries in that order, each with its last-use date, made
    // off the main thread.
    void loadRows(int limit, RowsCompletion completion);
    void cancel();

    // Sorts newest first (stable; undated last) and keeps the first `limit`.
    static std::vector<Entry> newest(std::vector<Entry> entries, int limit);

    SpotlightGather gather;

private:
    LatestTask m_rows {QStringLiteral("recents rows")};
};

} // namespace qs
