/*
 * Checks the back and forward list and the free functions that give a location's title and its
 * enclosing folder, using Location values alone and no pane. The list tests record a few
 * locations, walk them with goBack and goForward, and compare entries and index after the steps.
 */
#include "views/NavigationHistory.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

Location folder(const char* path) { return Location::folder(FileURL::fromPath(std::string(path), true)); }

TEST(NavigationHistoryTest, RecordingAfterGoingBackDropsTheForwardPart)
{
    NavigationHistory history;
    EXPECT_FALSE(history.canGoBack());
    EXPECT_FALSE(history.canGoForward());
    EXPECT_FALSE(history.goBack());

    history.record(folder("/a"));
    history.record(folder("/b"));
    history.record(folder("/c"));
    EXPECT_EQ(history.index, 2);
    EXPECT_TRUE(history.canGoBack());
    EXPECT_FALSE(history.canGoForward());

    EXPECT_EQ(history.goBack(), folder("/b"));
    EXPECT_EQ(history.goBack(), folder("/a"));
    // At index 0 there is nothing to return and the index stays 0, so a refused step leaves the
    // list usable.
    EXPECT_FALSE(history.goBack());
    EXPECT_EQ(history.index, 0);
    EXPECT_TRUE(history.canGoForward());
    EXPECT_EQ(history.goForward(), folder("/b"));

    // Here the entries are a, b, c with index 1. Recording d drops c and appends d, which gives a,
    // b, d and index 2.
    history.record(folder("/d"));
    EXPECT_EQ(history.entries, (std::vector<Location>{folder("/a"), folder("/b"), folder("/d")}));
    EXPECT_EQ(history.index, 2);
    EXPECT_FALSE(history.canGoForward());
    EXPECT_FALSE(history.goForward());
}

TEST(NavigationHistoryTest, RecordingTheSameLocationTwiceKeepsBothEntries)
{
    NavigationHistory history;
    history.record(folder("/a"));
    history.record(Location::recents());
    history.record(Location::recents());
    EXPECT_EQ(history.entries.size(), 3u);
    // The two equal entries are separate steps: going back from index 2 lands on the same location
    // at index 1.
    EXPECT_EQ(history.goBack(), Location::recents());
    EXPECT_EQ(history.index, 1);
    EXPECT_EQ(history.goBack(), folder("/a"));
}

TEST(NavigationHistoryTest, TitlesOfQueryLocations)
{
    const SavedSearch saved = SavedSearch::tag(QStringLiteral("Invoices"));
    SearchQuery query;
    query.term = QStringLiteral("report");
    EXPECT_EQ(queryLocationTitle(Location::saved(saved)), QStringLiteral("Invoices"));
    EXPECT_EQ(queryLocationTitle(Location::search(query)), QStringLiteral("Search: report"));
    EXPECT_EQ(queryLocationTitle(Location::recents()), QStringLiteral("Recents"));
    // A plain folder gives no title at all, which differs from an empty one.
    EXPECT_FALSE(queryLocationTitle(folder("/a")));
}

TEST(NavigationHistoryTest, GoUpLeadsToTheEnclosingFolderAndStopsAtTheRoot)
{
    EXPECT_EQ(enclosingLocation(folder("/home/me/Documents")), folder("/home/me"));
    EXPECT_EQ(enclosingLocation(folder("/home")), folder("/"));
    EXPECT_FALSE(enclosingLocation(folder("/")));
    EXPECT_FALSE(enclosingLocation(Location::recents()));
    EXPECT_FALSE(enclosingLocation(Location::saved(SavedSearch{})));
}

} // namespace
} // namespace qs
