/*
 * Pins down two choices made at launch: which start plan follows from a launch folder, the startup
 * preference and a saved session, and which folder the command line names. Both tests create real
 * folders first, then put in a file system that counts its calls, run the code under it and expect
 * a count of zero. A path that is missing or names a plain file is therefore accepted as it
 * stands, with no fallback at this stage.
 */
#include "app/StartupPlan.h"
#include "app/BrowserWindowController.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>

namespace qs {
namespace {

// The smallest session worth restoring: one group with one tab on the given folder. The restore
// plan has to carry it unchanged.
SessionSnapshot oneTabSession(const std::string& folder)
{
    WindowSnapshot tab;
    tab.folder = folder;
    tab.viewMode = 1;
    return SessionSnapshot{{TabGroupSnapshot{{tab}, 0, std::nullopt}}};
}

TEST(StartupPlanTest, DecisionTable)
{
    test::TempDir temp;
    const FileURL home = FileURL::fromPath(temp.path() + "/home", true);
    const std::string chosen = temp.path() + "/chosen";
    std::filesystem::create_directories(home.path());
    std::filesystem::create_directories(temp.path() + "/parent");
    const FileURL launch = FileURL::fromPath(temp.path() + "/parent", true);
    const SessionSnapshot session = oneTabSession(home.path());
    using Startup = ViewPreferences::Startup;

    // An empty launchFolder or session means that none was given. The notes in expected are empty
    // in each row, so a decision that adds a note fails too.
    struct Row {
        const char* name;
        std::optional<FileURL> launchFolder;
        Startup startup;
        std::optional<SessionSnapshot> session;
        StartupPlan::Decision expected;
    };
    // A launch folder comes before the preference, and the session counts only when the preference
    // is restore. In the last row "/parent/./gone" becomes "/parent/gone": the dot goes by text
    // alone, and the missing folder stays in the plan instead of giving way to home.
    const Row rows[] = {
        {"launch folder wins over restore", launch, Startup::restore(), session, {StartupPlan::folder(launch), {}}},
        {"launch folder wins over a folder", launch, Startup::folder("/nowhere"), {}, {StartupPlan::folder(launch), {}}},
        {"restore with a session", {}, Startup::restore(), session, {StartupPlan::restore(session), {}}},
        {"restore without a session", {}, Startup::restore(), {}, {StartupPlan::lastSession(), {}}},
        {"home ignores the session", {}, Startup::home(), session, {StartupPlan::folder(home), {}}},
        {"an existing folder", {}, Startup::folder(QString::fromStdString(launch.path())), {},
            {StartupPlan::folder(launch), {}}},
        {"a deleted folder is left to the window's first navigation", {},
            Startup::folder(QString::fromStdString(temp.path() + "/parent/./gone")), {},
            {StartupPlan::folder(FileURL::fromPath(temp.path() + "/parent/gone", true)), {}}},
    };
    // Deciding reads nothing from the disk.
    test::FaultyFileSystem counting;
    // Put in after the rows are built, so the count covers the decisions alone.
    test::ScopedFileSystem installed(counting);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decision = StartupPlan::decide(row.launchFolder, row.startup, row.session, home);
        EXPECT_EQ(decision.plan, row.expected.plan);
        EXPECT_EQ(decision.notes, row.expected.notes);
    }
    EXPECT_EQ(counting.calls(), 0);
}

TEST(StartupPlanTest, LaunchDirectoryTakesTheFirstOpenAtAsGivenWithoutReadingTheDisk)
{
    test::TempDir temp;
    const std::string folder = temp.path() + "/folder";
    const std::string other = temp.path() + "/other";
    const std::string file = temp.path() + "/file.txt";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(other);
    std::ofstream(file) << "x";
    const std::string openAt = "--open-at";
    auto q = [](const std::string& s) { return s; };

    // What the path names is read later, in the background.
    test::FaultyFileSystem counting;
    test::ScopedFileSystem installed(counting);
    EXPECT_EQ(BrowserWindowController::launchDirectory({"quillery", openAt, q(folder)}), FileURL::fromPath(folder, true));
    EXPECT_EQ(BrowserWindowController::launchDirectory({"quillery", openAt, q(folder), openAt, q(other)}),
        FileURL::fromPath(folder, true));
    // A plain file in first place still beats a real folder after it, since telling them apart
    // would take a disk read.
    EXPECT_EQ(BrowserWindowController::launchDirectory({"quillery", openAt, q(file), openAt, q(other)}),
        FileURL::fromPath(file, true));
    // "missing/.." cancels out as text and leaves "/other". Resolving it on the disk would fail,
    // because "missing" does not exist.
    EXPECT_EQ(BrowserWindowController::launchDirectory({"quillery", openAt, q(temp.path() + "/missing/../other")}),
        FileURL::fromPath(other, true));
    // There is no launch folder when the option comes last without a value, when its value is
    // empty, or when a path stands without the option.
    EXPECT_EQ(BrowserWindowController::launchDirectory({"quillery", openAt}), std::nullopt);
    EXPECT_EQ(BrowserWindowController::launchDirectory({"quillery", openAt, ""}), std::nullopt);
    EXPECT_EQ(BrowserWindowController::launchDirectory({"quillery", q(folder)}), std::nullopt);
    EXPECT_EQ(counting.calls(), 0);
}

} // namespace
} // namespace qs
