#pragma once

#include "platform/spotlight/MetadataQuery.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace qs::test {

// A query engine whose answers the test gives: each started query waits until answered.
// Installed for its lifetime.
class FakeQueryEngine : public MetadataQueryEngine {
public:
    struct Started {
        MetadataQueryRequest request;
        QPointer<QObject> context;
        Finished finished;
        TaskHandle handle;
    };

    FakeQueryEngine() { MetadataQueryEngine::install(this); }
    ~FakeQueryEngine() override { MetadataQueryEngine::install(nullptr); }

    TaskHandle start(const MetadataQueryRequest& request, QObject* context, Finished finished) override
    {
        TaskHandle handle;
        started.push_back({request, context, std::move(finished), handle});
        return handle;
    }

    // Delivers results to the n-th query started, as the engine would: only while it was not
    // cancelled and its context lives.
    void answer(size_t index, std::vector<MetadataResult> results)
    {
        Started& query = started.at(index);
        if (!query.handle.isCancelled() && query.context && query.finished)
            query.finished(std::move(results));
    }
    void answerLast(std::vector<MetadataResult> results) { answer(started.size() - 1, std::move(results)); }

    std::vector<Started> started;
};

// Results at /found/item0 ... with the given count.
inline std::vector<MetadataResult> numberedResults(int count, const std::string& folder = "/found")
{
    std::vector<MetadataResult> results;
    for (int i = 0; i < count; ++i)
        results.push_back({FileURL::fromPath(folder + "/item" + std::to_string(i)), std::nullopt});
    return results;
}

} // namespace qs::test
