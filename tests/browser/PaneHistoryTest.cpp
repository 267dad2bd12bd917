/*
 * Checks how back, forward and up move through a pane's history. Showing a folder records an
 * entry, while going back or forward only moves the index; the beep counter reveals refused moves.
 * Navigation is settled before the location is compared.
 */
#include "support/LaunchedPane.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// A launched pane on a temporary folder, with a counting beep.
class PaneHistoryTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the folder must exist on disk before the pane is
    // launched on it, and beeps refers into launched.
    PaneHistoryTest() : folder(makeFolder(temp)), launched(folder), beeps(launched.beeps) { }

    static std::string makeFolder(const test::TempDir& temp)
    {
        temp.mkdir("Projects/alpha/beta");
        return temp / "Projects";
    }
    Location at(const std::string& path) { return Location::folder(url(path)); }
    static FileURL url(const std::string& path) { return FileURL::fromPath(path, true); }
    BrowserWindowController& pane() { return launched.pane(); }

    test::TempDir temp;
    std::string folder;
    test::LaunchedPane launched;
    FakeBeep& beeps;
};

TEST_F(PaneHistoryTest, BackAndForwardReenterEntriesWithoutRecording)
{
    BrowserWindowController& p = pane();
    launched.show(folder + "/alpha");
    launched.show(folder + "/alpha/beta");
    ASSERT_EQ(p.history.index, 2);

    p.goBack();
    launched.settle();
    EXPECT_EQ(p.location, at(folder + "/alpha"));
    EXPECT_EQ(p.history.index, 1);
    EXPECT_EQ(p.history.entries.size(), 3u);
    p.goForward();
    launched.settle();
    EXPECT_EQ(p.location, at(folder + "/alpha/beta"));
    p.goForward(); // at the end: nothing happens
    EXPECT_EQ(p.history.index, 2);

    // Two steps take the index from 2 to 0. Recording Recents there drops both forward entries,
    // alpha and beta, leaving two.
    p.goBack();
    p.goBack();
    launched.settle();
    p.finishNavigation(Location::recents(), true);
    EXPECT_EQ(p.history.entries, (std::vector<Location>{at(folder), Location::recents()}));
    EXPECT_EQ(p.window()->title(), QStringLiteral("Recents"));
}

TEST_F(PaneHistoryTest, GoUpRecordsTheEnclosingFolderAndBeepsAtTheRoot)
{
    BrowserWindowController& p = pane();
    p.goUp();
    launched.settle();
    EXPECT_EQ(p.location, at(temp.path()));
    EXPECT_EQ(p.history.index, 1);

    launched.show("/");
    // The root has no enclosing folder, so the index stays at the 2 that showing it produced.
    p.goUp();
    launched.settle();
    EXPECT_EQ(p.location, at("/"));
    EXPECT_EQ(beeps.count, 1);
    EXPECT_EQ(p.history.index, 2);

    p.finishNavigation(Location::recents(), true);
    // Recents is no folder and so has nothing above it either.
    p.goUp();
    EXPECT_EQ(beeps.count, 2);
}

} // namespace
} // namespace qs
