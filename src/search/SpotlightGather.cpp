// The one-shot gatherer and the search listings built on it.
#include "search/SpotlightGather.h"

#include "platform/spotlight/MetadataIndex.h"
#include "search/SavedSearch.h"
#include "search/SearchQuery.h"

#include <QThread>

namespace qs {

SpotlightGather::SpotlightGather() : m_context(std::make_unique<QObject>())
{
    // The index of the home folder is crawled once, soon after the first pane appears.
    MetadataIndex::shared().start();
}

SpotlightGather::~SpotlightGather()
{
    cancel();
}

void SpotlightGather::run(const MetadataPredicate& predicate, const std::vector<MetadataScope>& scopes,
    std::optional<size_t> limit, Completion completion)
{
    cancel();
    const uint64_t generation = ++m_generation;
    m_pending = std::move(completion);
    // The delivery is bound to the gatherer's own context object, so `this` is alive when it
    // runs; the generation drops the answer of a query run over since.
    m_query = MetadataQueryEngine::current().start(MetadataQueryRequest {predicate, scopes, limit}, m_context.get(),
        [this, generation](std::vector<MetadataResult> results) { finishGathering(generation, std::move(results)); });
}

void SpotlightGather::cancel()
{
    if (m_query)
        m_query->cancel();
    m_query.reset();
    m_pending = nullptr;
    ++m_generation;
}

void SpotlightGather::finishGathering(uint64_t generation, std::vector<MetadataResult> results)
{
    Q_ASSERT(QThread::currentThread() == m_context->thread());
    if (generation != m_generation || !m_pending)
        return; // cancelled or run again meanwhile
    Completion completion = std::move(m_pending);
    m_pending = nullptr;
    m_query.reset();
    completion(std::move(results));
}

std::vector<FileURL> SpotlightListing::paths(const std::vector<MetadataResult>& results, size_t limit)
{
    std::vector<FileURL> urls;
    urls.reserve(std::min(results.size(), limit));
    for (const MetadataResult& result : results) {
        if (urls.size() >= limit)
            break;
        if (result.path)
            urls.push_back(*result.path);
    }
    return urls;
}

namespace {

// Makes the rows of the found URLs in the background and hands them over while `rows` still
// holds this request.
void makeSortedRows(LatestTask& rows, QObject* context, std::vector<FileURL> urls,
    std::function<void(std::vector<FileItem>)> completion)
{
    rows.run(
        context,
        [urls = std::move(urls)](const CancellationToken&) {
            return FileItem::makeListing(urls, std::unordered_map<FileURL, double> {}, true);
        },
        [completion = std::move(completion)](std::vector<FileItem> items) { completion(std::move(items)); });
}

} // namespace

void FileSearch::run(const SearchQuery& query, int limit, Completion completion)
{
    cancel();
    std::vector<MetadataScope> scopes;
    if (const FileURL* folder = query.scope.folderURL())
        scopes.push_back(MetadataScope::inFolder(*folder));
    else
        scopes.push_back(MetadataScope::computer());
    gather.run(query.predicate(), scopes, size_t(limit),
        [this, limit, completion = std::move(completion)](std::vector<MetadataResult> results) mutable {
            makeSortedRows(m_rows, gather.context(), SpotlightListing::paths(results, size_t(limit)), std::move(completion));
        });
}

void FileSearch::cancel()
{
    gather.cancel();
    m_rows.cancel();
}

void SavedSearchList::run(const SavedSearch& search, int limit, Completion completion)
{
    cancel();
    gather.run(search.predicate(), search.searchScopes(), size_t(limit),
        [this, limit, completion = std::move(completion)](std::vector<MetadataResult> results) mutable {
            makeSortedRows(m_rows, gather.context(), SpotlightListing::paths(results, size_t(limit)), std::move(completion));
        });
}

void SavedSearchList::cancel()
{
    gather.cancel();
    m_rows.cancel();
}

} // namespace qs
