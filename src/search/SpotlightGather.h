#pragma once

namespace qs {

// Runs one metadata query at a time for a listing. Until the query engine is in place a
// gatherer stays idle: it has no query, so cancelling has nothing to stop.
class SpotlightGather {
public:
    void cancel() { m_running = false; }
    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
};

// The three listings a pane runs queries for; each owns its gatherer.
struct RecentFiles {
    SpotlightGather gather;
};
struct SavedSearchList {
    SpotlightGather gather;
};
struct FileSearch {
    SpotlightGather gather;
};

} // namespace qs
