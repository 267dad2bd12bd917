// Recents from the metadata engine.
#include "search/RecentFiles.h"

#include "platform/spotlight/MetadataQueryParser.h"

#include <algorithm>
#include <unordered_map>

namespace qs {

// Finds recently used items in the home folder through a metadata query and hands them over newest
// first. load() turns the gathered results into entries and has newest() order and cut them;
// loadRows() waits for that list and makes file rows from it in a second task. The gather and the
// row task count as one request: a new load or a cancel() stops both.
const QString RecentFiles::queryText = QStringLiteral(
    "(kMDItemLastUsedDate = \"*\") && ((kMDItemContentTypeTree = public.content) || (kMDItemContentTypeTree = public.archive))");

std::vector<RecentFiles::Entry> RecentFiles::newest(std::vector<Entry> entries, int limit)
{
    // Dates 5, none, 9 become 9, 5, none. Two undated entries compare false both ways, as a strict
    // ordering requires, so they keep their order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // A missing date is the most distant past.
        if (!a.lastUsed || !b.lastUsed)
            return a.lastUsed.has_value() && !b.lastUsed.has_value();
        return *a.lastUsed > *b.lastUsed;
    });
    // A negative limit counts as zero and empties the list; cast to size_t unclamped it would
    // become huge and nothing would be cut.
    if (entries.size() > size_t(std::max(limit, 0)))
        entries.resize(size_t(std::max(limit, 0)));
    return entries;
}

void RecentFiles::load(int limit, Completion completion)
{
    cancel();
    const std::optional<MetadataPredicate> predicate = MetadataQueryParser::parse(queryText);
    if (!predicate) {
        completion({});
        return;
    }
    // No cap on the query: the newest are kept only after all are sorted.
    gather.run(*predicate, {MetadataScope::home()}, std::nullopt,
        [limit, completion = std::move(completion)](std::vector<MetadataResult> results) {
            std::vector<Entry> entries;
            entries.reserve(results.size());
            for (MetadataResult& result : results)
                if (result.path)
                    entries.push_back({std::move(*result.path), result.lastUsedDate});
            completion(newest(std::move(entries), limit));
        });
}

void RecentFiles::loadRows(int limit, RowsCompletion completion)
{
    load(limit, [this, completion = std::move(completion)](std::vector<Entry> entries) mutable {
        m_rows.run(
            gather.context(),
            [entries = std::move(entries)](const CancellationToken&) {
                std::unordered_map<FileURL, double> dates;
                std::vector<FileURL> urls;
                urls.reserve(entries.size());
                for (const Entry& entry : entries) {
                    urls.push_back(entry.url);
                    if (entry.lastUsed)
                        dates.emplace(entry.url, *entry.lastUsed); // the first, newest date stays
                }
                // An undated entry is in urls but has no key in dates.
                return FileItem::makeListing(urls, dates, false);
            },
            [completion = std::move(completion)](std::vector<FileItem> items) { completion(std::move(items)); });
    });
}

void RecentFiles::cancel()
{
    gather.cancel();
    m_rows.cancel();
}

} // namespace qs
