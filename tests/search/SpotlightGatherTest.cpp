/*
 * Runs SpotlightGather, and the searches and recent files lists that send queries, against a
 * FakeQueryEngine that records each started query and answers only when the test tells it to. The
 * order of run, cancel and answer is therefore under the test's control, which is how late and
 * overlapping replies are produced. FileSearch makes its rows in the background, so its tests call
 * settleGatherers before they look at the result. RecentFiles is checked directly after the
 * answer.
 */
#include "platform/foundation/Tasks.h"
#include "search/FakeQueryEngine.h"
#include "search/RecentFiles.h"
#include "search/SavedSearch.h"
#include "search/SearchQuery.h"
#include "search/SpotlightGather.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace qs {
namespace {

// Lets the rows made in the background arrive.
void settleGatherers()
{
    // Background work is finished first and its events are delivered next. Repeating the pair also
    // covers work that a delivered event starts.
    for (int round = 0; round < 3; ++round) {
        Tasks::shared().waitForDone();
        QCoreApplication::processEvents();
    }
}

TEST(SpotlightGather, OnlyTheLatestQueryCompletesAndNeverAfterCancel)
{
    test::FakeQueryEngine engine;
    SpotlightGather gather;
    gather.cancel(); // idle: nothing happens
    EXPECT_FALSE(gather.isRunning());
    std::vector<int> completions;
    // Each completion records its query's mark plus the number of results, so 1003 would mean that
    // the first query delivered three items.
    gather.run(MetadataPredicate::constant(true), {MetadataScope::home()}, std::nullopt,
        [&](std::vector<MetadataResult> results) { completions.push_back(1000 + int(results.size())); });
    gather.run(MetadataPredicate::constant(true), {MetadataScope::home()}, std::nullopt,
        [&](std::vector<MetadataResult> results) { completions.push_back(2000 + int(results.size())); });
    // Starting the second query cancels the first one's handle. The engine answers it anyway, to
    // show that a late reply is dropped.
    EXPECT_TRUE(engine.started[0].handle.isCancelled());
    engine.answer(0, test::numberedResults(3));
    engine.answer(1, {});
    EXPECT_EQ(completions, std::vector<int> {2000}); // the second, empty
    EXPECT_FALSE(gather.isRunning());

    gather.run(MetadataPredicate::constant(true), {}, std::nullopt, [&](std::vector<MetadataResult>) { completions.push_back(3); });
    gather.cancel();
    // A reply after cancel would add a 3 to the list, which therefore has to stay as it was.
    engine.answerLast(test::numberedResults(1));
    EXPECT_EQ(completions, std::vector<int> {2000});
}

TEST(SpotlightGather, TheCompletionMayRunTheNextQuery)
{
    test::FakeQueryEngine engine;
    SpotlightGather gather;
    int finished = 0;
    // The second query starts while the first one's completion is still running. A gatherer that
    // cleared its state only after the callback returned would wipe out the new query, and
    // finished would stay at 1.
    gather.run(MetadataPredicate::constant(true), {}, std::nullopt, [&](std::vector<MetadataResult>) {
        ++finished;
        gather.run(MetadataPredicate::constant(true), {}, std::nullopt, [&](std::vector<MetadataResult>) { ++finished; });
    });
    engine.answer(0, {});
    engine.answer(1, {});
    EXPECT_EQ(finished, 2);
}

TEST(SpotlightGather, SearchesKeepItemsWithAPathUpToTheCapAndAskForTheirScopes)
{
    test::FakeQueryEngine engine;
    FileSearch search;
    std::optional<std::vector<FileItem>> rows;
    const SearchQuery query {QStringLiteral("item"), SearchQuery::Criterion::name(), SearchQuery::Scope::everywhere()};
    search.run(query, 1000, [&](std::vector<FileItem> items) { rows = std::move(items); });
    EXPECT_EQ(engine.started.back().request.scopes, std::vector<MetadataScope> {MetadataScope::computer()});
    EXPECT_EQ(engine.started.back().request.limit, 1000u);
    std::vector<MetadataResult> results = test::numberedResults(1200);
    // Takes the path from items 0, 4, 8 and so on up to 1196, 300 of the 1,200. The expected 900
    // also fixes the order of the steps: capping first would keep 1,000 items, 250 of them without
    // a path, and leave 750.
    for (int i = 0; i < 300; ++i)
        results[size_t(i * 4)].path.reset();
    engine.answerLast(std::move(results));
    settleGatherers();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 900u);

    rows.reset();
    search.run(query, 1000, [&](std::vector<FileItem> items) { rows = std::move(items); });
    // The engine hands over more than the requested limit, so the cap has to be applied to the
    // results as well.
    engine.answerLast(test::numberedResults(1500));
    settleGatherers();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1000u);

    SavedSearchList saved;
    saved.run(SavedSearch::tag(QStringLiteral("Red")), 1000, [](std::vector<FileItem>) { });
    EXPECT_EQ(engine.started.back().request.scopes, std::vector<MetadataScope> {MetadataScope::home()});
    rows.reset();
    search.run(query, 1000, [&](std::vector<FileItem> items) { rows = std::move(items); });
    engine.answerLast(test::numberedResults(5));
    search.cancel(); // cancelled while its rows are made: they never arrive
    settleGatherers();
    EXPECT_FALSE(rows);
}

TEST(SpotlightGather, RecentsKeepTheNewestWithUndatedOnesLast)
{
    test::FakeQueryEngine engine;
    RecentFiles recents;
    std::optional<std::vector<RecentFiles::Entry>> entries;
    recents.load(500, [&](std::vector<RecentFiles::Entry> loaded) { entries = std::move(loaded); });
    ASSERT_EQ(engine.started.size(), 1u);
    EXPECT_FALSE(engine.started[0].request.limit); // all are sorted before the cap
    std::vector<MetadataResult> results = test::numberedResults(700);
    // Items 600 to 699 stay undated. The 500 newest are item599 down to item100, so no undated
    // item gets in.
    for (size_t i = 0; i < 600; ++i)
        results[i].lastUsedDate = double(i); // item599 is the newest
    engine.answer(0, results);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 500u);
    EXPECT_EQ(entries->front().url.lastPathComponent(), "item599");
    EXPECT_EQ(entries->back().url.lastPathComponent(), "item100");

    entries.reset();
    recents.load(500, [&](std::vector<RecentFiles::Entry> loaded) { entries = std::move(loaded); });
    // Leaves item200 to item599 dated and item600 to item649 undated. These 450 are below the cap,
    // so the undated ones must appear this time.
    results.resize(650);
    results.erase(results.begin(), results.begin() + 200); // 400 dated, then 50 undated
    std::reverse(results.begin(), results.end()); // undated first in the query's order
    engine.answerLast(results);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 450u);
    // Positions 0 to 399 hold the 400 dated items. Position 400 is the first undated one, item649,
    // because the reversal put it first.
    EXPECT_TRUE(entries->at(399).lastUsed);
    EXPECT_FALSE(entries->at(400).lastUsed);
    EXPECT_EQ(entries->at(400).url.lastPathComponent(), "item649"); // undated keep the query's order
}

} // namespace
} // namespace qs
