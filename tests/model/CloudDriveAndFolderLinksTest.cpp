/*
 * Runs the iCloud listing, the folder-link lookup and the Applications overlay against real folder
 * trees built in a temporary directory. Where the code under test starts from a fixed location, a
 * small guard struct points a static override at the temporary root and clears it again when the
 * test ends. Such a guard has to exist before the first query, because the expected paths are
 * derived from its root. The overlay-matching test sets no override and so checks the default
 * table with plain path arithmetic.
 */
#include "model/FolderLink.h"
#include "model/ICloudDrive.h"
#include "model/SystemApplications.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace qs;

namespace {

// Keeps the order of the input, so a test can check where an entry stands as well as whether it is
// there.
std::vector<std::string> pathsOf(const std::vector<FileURL>& urls)
{
    std::vector<std::string> paths;
    for (const auto& url : urls)
        paths.push_back(url.path());
    return paths;
}

// Places the home folder in a temporary root for one test.
struct TemporaryHome {
    // The member is built before the constructor body runs, so root.url() is valid there. On the
    // way out the destructor body runs first, which clears the override while the folder still
    // exists.
    test::TempDir root;
    TemporaryHome() { ICloudDrive::setHomeForTesting(root.url()); }
    ~TemporaryHome() { ICloudDrive::setHomeForTesting(std::nullopt); }
};

// The Applications folders of a temporary root: root/Applications merged with
// root/System/Applications, and the same for Utilities.
struct TemporaryApplications {
    test::TempDir root;
    TemporaryApplications()
    {
        // Each key is the user's own folder and its list holds the system folders merged into it.
        // Utilities needs its own row because the lookup matches whole paths, not parents. No
        // folder is created here: a test makes the ones it wants, and the others stay missing.
        SystemApplications::setOverlaysForTesting(SystemApplications::OverlayTable {
            {root / "Applications", {FileURL::fromPath(root / "System/Applications", true)}},
            {root / "Applications/Utilities", {FileURL::fromPath(root / "System/Applications/Utilities", true)}},
        });
    }
    ~TemporaryApplications() { SystemApplications::setOverlaysForTesting(std::nullopt); }
};

} // namespace

TEST(ICloudDrive, RootIsDocumentsPlusAppContainersThatHoldSomething)
{
    TemporaryHome home;
    const std::string containers = home.root / "Library/Mobile Documents";
    EXPECT_EQ(ICloudDrive::containersURL().path(), containers);
    EXPECT_EQ(ICloudDrive::documentsURL().path(), containers + "/com~apple~CloudDocs");

    home.root.write("Library/Mobile Documents/com~apple~CloudDocs/Report.pages");
    home.root.write("Library/Mobile Documents/com~apple~CloudDocs/.hidden-note");
    // The next containers each test one reason to be left out or kept: an empty Documents, a
    // Documents holding only a hidden file, one with a visible file, a container without
    // Documents, and a container whose own name starts with a dot.
    home.root.mkdir("Library/Mobile Documents/iCloud~com~example~Empty/Documents");
    home.root.write("Library/Mobile Documents/iCloud~com~example~Hidden/Documents/.DS_Store");
    home.root.write("Library/Mobile Documents/iCloud~com~example~Notes/Documents/todo.txt");
    home.root.write("Library/Mobile Documents/iCloud~com~example~NoDocs/Other/x.txt");
    home.root.write("Library/Mobile Documents/.iCloud~hidden~Container/Documents/x.txt");

    // The main documents folder contributes its entries directly, while an app contributes its
    // Documents folder as a single entry.
    const auto visible = pathsOf(ICloudDrive::contents({}, false));
    EXPECT_EQ(visible, (std::vector<std::string> {containers + "/com~apple~CloudDocs/Report.pages",
                           containers + "/iCloud~com~example~Notes/Documents"}));
    // The path ends in "Documents", so the name has to come from the container above it:
    // "iCloud~com~example~Notes" gives "Notes".
    EXPECT_EQ(ICloudDrive::displayName(FileURL::fromPath(visible.back(), true)), "Notes");

    const auto withHidden = pathsOf(ICloudDrive::contents({}, true));
    // The three are Report.pages, .hidden-note and the Notes folder. Asking for hidden entries
    // does not bring in the container that holds only .DS_Store, nor the one with a leading dot.
    EXPECT_EQ(withHidden.size(), 3u);
    EXPECT_NE(std::find(withHidden.begin(), withHidden.end(), containers + "/com~apple~CloudDocs/.hidden-note"),
        withHidden.end());
    EXPECT_EQ(withHidden.back(), containers + "/iCloud~com~example~Notes/Documents");
}

TEST(ICloudDrive, NoContainersFolderGivesAnEmptyRoot)
{
    TemporaryHome home;
    EXPECT_TRUE(ICloudDrive::contents({}, true).empty());
}

TEST(ICloudDrive, OnlyDocumentsTwoLevelsBelowTheContainersFolderIsAnApp)
{
    TemporaryHome home;
    const FileURL containers = ICloudDrive::containersURL();
    struct Case {
        std::string relative;
        bool isAppDocuments;
    };
    // Each false case breaks one condition: the main documents folder is not an app, the depth is
    // one too many or one too few, or the spelling differs in case.
    const Case cases[] = {
        {"iCloud~com~example~Notes/Documents", true},
        {"com~apple~CloudDocs/Documents", false},
        {"iCloud~com~example~Notes/Documents/Documents", false},
        {"iCloud~com~example~Notes/Sub/Documents", false},
        {"Documents", false},
        {"iCloud~com~example~Notes/documents", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const FileURL url = FileURL::fromPath(containers.path() + "/" + c.relative, true);
        EXPECT_EQ(ICloudDrive::isAppContainerDocuments(url), c.isAppDocuments);
        // A display name exists for exactly the folders that count as app documents, so one flag
        // settles both checks.
        EXPECT_EQ(ICloudDrive::displayName(url).has_value(), c.isAppDocuments);
    }
    // Here the depth below "Elsewhere" is right, but the folder above is not the containers
    // folder.
    EXPECT_FALSE(ICloudDrive::isAppContainerDocuments(FileURL::fromPath(home.root / "Elsewhere/x/Documents")));
}

TEST(FolderLink, TargetsAndTraits)
{
    test::TempDir dir;
    dir.mkdir("real/folder");
    dir.mkdir("Tool.app");
    dir.write("file.txt");
    // Link targets are relative, and the system resolves them from the folder holding the link, so
    // the test's working directory does not matter. "to-link" leads through "to-folder" and makes
    // a chain of two.
    ASSERT_EQ(::symlink("real/folder", (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("to-folder", (dir / "to-link").c_str()), 0);
    ASSERT_EQ(::symlink("file.txt", (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("Tool.app", (dir / "to-app").c_str()), 0);
    ASSERT_EQ(::symlink("real", (dir / "parent-link").c_str()), 0);

    // Expected targets go through the same real-path resolution, since the temporary root may
    // itself lie behind a link and would then differ as text.
    const std::string finalFolder = *resolvedRealPath(dir / "real/folder");
    struct Case {
        const char* name;
        std::optional<std::string> target; // nothing: resolves to itself
        // Empty only when nothing exists at the path. A dangling link is still an entry, so it has
        // traits with both flags false.
        std::optional<FolderLink::Traits> traits;
    };
    const Case cases[] = {
        {"to-folder", finalFolder, FolderLink::Traits {true, false}},
        {"to-link", finalFolder, FolderLink::Traits {true, false}},
        {"to-file", std::nullopt, FolderLink::Traits {false, false}},
        {"dangling", std::nullopt, FolderLink::Traits {false, false}},
        {"to-app", *resolvedRealPath(dir / "Tool.app"), FolderLink::Traits {true, true}},
        {"real/folder", std::nullopt, FolderLink::Traits {true, false}},
        {"file.txt", std::nullopt, FolderLink::Traits {false, false}},
        {"missing", std::nullopt, std::nullopt},
        // A plain folder reached through a linked parent is not itself a link.
        {"parent-link/folder", std::nullopt, FolderLink::Traits {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileURL url = FileURL::fromPath(dir / c.name);
        const FileURL target = FolderLink::target(url);
        if (c.target) {
            EXPECT_EQ(target.path(), *c.target);
            EXPECT_TRUE(target.hasDirectoryPath());
        } else {
            // Without a folder to lead to, the URL comes back unchanged, so the result is usable
            // in either case.
            EXPECT_EQ(target, url);
        }
        EXPECT_EQ(FolderLink::traits(url), c.traits);
    }
}

TEST(SystemApplications, OverlayMatchesStandardizedPathsExactly)
{
    // Trailing slashes, "." and ".." are removed before the lookup: "/Applications/x/../Utilities"
    // becomes "/Applications/Utilities", whether or not x exists.
    EXPECT_EQ(SystemApplications::overlay(FileURL::fromPath(std::string("/Applications/")))->front().path(),
        "/System/Applications");
    EXPECT_EQ(SystemApplications::overlay(FileURL::fromPath(std::string("/Applications/./Utilities")))->front().path(),
        "/System/Applications/Utilities");
    EXPECT_EQ(SystemApplications::overlay(FileURL::fromPath(std::string("/Applications/x/../Utilities")))->front().path(),
        "/System/Applications/Utilities");
    // Matching is case-sensitive and goes one way: the system folder is a value in the table, not
    // a key.
    EXPECT_FALSE(SystemApplications::overlay(FileURL::fromPath(std::string("/applications"))));
    EXPECT_FALSE(SystemApplications::overlay(FileURL::fromPath(std::string("/System/Applications"))));
    // A folder without an overlay gives no value at all, which differs from an overlay whose
    // merged listing is empty.
    EXPECT_FALSE(SystemApplications::contents(FileURL::fromPath(std::string("/System/Applications")), {}, true));
    EXPECT_FALSE(SystemApplications::contents(FileURL::fromPath(std::string("/tmp")), {}, true));
}

TEST(SystemApplications, MergedListingShowsEachNameOnceOwnEntryWinning)
{
    TemporaryApplications apps;
    apps.root.mkdir("Applications/Both.app");
    apps.root.mkdir("Applications/Mine.app");
    apps.root.write("Applications/.hidden-own");
    apps.root.mkdir("System/Applications/Both.app");
    apps.root.mkdir("System/Applications/Calculator.app");
    apps.root.write("System/Applications/.hidden-system");

    const auto merged = SystemApplications::contents(FileURL::fromPath(apps.root / "Applications", true), {}, false);
    ASSERT_TRUE(merged);
    auto paths = pathsOf(*merged);
    // Must stop the test on failure, because the lines below index the third path and sort the
    // first two.
    ASSERT_EQ(paths.size(), 3u);
    // Own entries first (in listing order), then the system's others.
    EXPECT_EQ(paths[2], apps.root / "System/Applications/Calculator.app");
    // The file system promises no order among the own entries, so just those two are sorted; the
    // system entry's place was checked before.
    std::sort(paths.begin(), paths.begin() + 2);
    EXPECT_EQ(paths[0], apps.root / "Applications/Both.app");
    EXPECT_EQ(paths[1], apps.root / "Applications/Mine.app");

    const auto withHidden = SystemApplications::contents(FileURL::fromPath(apps.root / "Applications"), {}, true);
    // Both, Mine and Calculator plus the two hidden files; Both.app is on both sides but counts
    // once.
    EXPECT_EQ(withHidden->size(), 5u);

    // A missing own folder still shows the system's apps.
    const auto utilities = SystemApplications::contents(FileURL::fromPath(apps.root / "Applications/Utilities"), {}, false);
    // Neither Utilities folder was created, so the value is present yet empty: the table row
    // decides that there is a result, not the disk.
    ASSERT_TRUE(utilities);
    EXPECT_TRUE(utilities->empty());
}

TEST(SystemApplications, ResolveFallsBackToTheSystemCounterpart)
{
    TemporaryApplications apps;
    apps.root.mkdir("Applications/Mine.app");
    apps.root.mkdir("System/Applications/Calculator.app");
    apps.root.mkdir("System/Applications/Utilities/Terminal.app");
    const auto resolve = [&](const std::string& relative) {
        return SystemApplications::resolve(FileURL::fromPath(apps.root / relative)).path();
    };
    EXPECT_EQ(resolve("Applications/Mine.app"), apps.root / "Applications/Mine.app");
    // Nothing has this name in the own folder, so the path is moved to the system folder, where it
    // exists.
    EXPECT_EQ(resolve("Applications/Calculator.app"), apps.root / "System/Applications/Calculator.app");
    EXPECT_EQ(resolve("Applications/Utilities/Terminal.app"), apps.root / "System/Applications/Utilities/Terminal.app");
    // If neither side has the item, the path asked for is returned as it was.
    EXPECT_EQ(resolve("Applications/Nowhere.app"), apps.root / "Applications/Nowhere.app");
    // "Other" is no key of the table, so the Calculator.app in the system folder is not
    // considered.
    EXPECT_EQ(resolve("Other/Calculator.app"), apps.root / "Other/Calculator.app");
}

TEST(SystemApplications, NamesIncludeHiddenOnesOnceAndNothingForUnlistableFolder)
{
    TemporaryApplications apps;
    apps.root.write("Applications/Utilities/.own-hidden");
    apps.root.mkdir("Applications/Utilities/Shared.app");
    apps.root.write("System/Applications/Utilities/.system-hidden");
    apps.root.mkdir("System/Applications/Utilities/Shared.app");
    apps.root.mkdir("System/Applications/Utilities/Console.app");

    auto names = SystemApplications::names(apps.root / "Applications/Utilities");
    ASSERT_TRUE(names);
    // Sorting by bytes makes the comparison independent of listing order; the dot comes before
    // capital letters.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string> {".own-hidden", ".system-hidden", "Console.app", "Shared.app"}));

    EXPECT_FALSE(SystemApplications::names(apps.root / "Applications/Missing"));
    // This folder exists just as the parent of the Utilities entries written above.
    const auto plain = SystemApplications::names(apps.root / "System/Applications");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 1u); // Utilities only: no overlay for the system folder
}
