#pragma once

#include "model/FileItem.h"
#include "platform/foundation/LatestTask.h"
#include "platform/spotlight/MetadataQuery.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qs {

// Runs one metadata query at a time and hands its results over once. Running again, or
// cancel(), drops the query before: its completion is never called. Results are a snapshot:
// no later change reaches them. Main thread only.
//
// States: idle, or running one query (its task handle and completion set); run() moves to
// running from either, the results or cancel() back to idle. The completion runs after the
// gatherer is idle again, so it may start the next query on the same gatherer.
class SpotlightGather {
public:
    using Completion = std::function<void(std::vector<MetadataResult>)>;

    SpotlightGather();
    ~SpotlightGather();
    SpotlightGather(const SpotlightGather&) = delete;
    SpotlightGather& operator=(const SpotlightGather&) = delete;

    // Cancels any query of this gatherer and starts this one; `completion` is called later,
    // on the main thread, with at most `limit` results (all without a limit).
    void run(const MetadataPredicate& predicate, const std::vector<MetadataScope>& scopes,
        std::optional<size_t> limit, Completion completion);
    void cancel();
    bool isRunning() const { return m_pending != nullptr; }

    // Deliveries for this gatherer are bound to this object: none arrives after it has gone.
    QObject* context() const { return m_context.get(); }

private:
    void finishGathering(uint64_t generation, std::vector<MetadataResult> results);

    std::unique_ptr<QObject> m_context;
    std::optional<TaskHandle> m_query;
    Completion m_pending;
    uint64_t m_generation = 0;
};

// A typed search's rows: folders first, then by name; the first `limit` items found (in the
// walk's fixed order) are kept, items without a path dropped. Rows are made off the main
// thread. Main thread only.
class FileSearch {
public:
    using Completion = std::function<void(std::vector<FileItem>)>;
    void run(const struct SearchQuery& query, int limit, Completion completion);
    // Stops the query and the making of its rows; the completion is never called.
    void cancel();

    SpotlightGather gather;

private:
    LatestTask m_rows {QStringLiteral("search rows")};
};

// The rows of a saved search (a tag, a smart folder, Shared), made as FileSearch makes them.
class SavedSearchList {
public:
    using Completion = std::function<void(std::vector<FileItem>)>;
    void run(const class SavedSearch& search, int limit, Completion completion);
    void cancel();

    SpotlightGather gather;

private:
    LatestTask m_rows {QStringLiteral("saved search rows")};
};

namespace SpotlightListing {
// The paths of the results, in their order, the first `limit` of those that have one.
std::vector<FileURL> paths(const std::vector<MetadataResult>& results, size_t limit);
} // namespace SpotlightListing

} // namespace qs
