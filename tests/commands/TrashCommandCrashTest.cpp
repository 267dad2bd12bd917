#include "app/JournalPruning.h"
#include "commands/TrashCommandWork.h"
#include "support/CrashHarness.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// Three items in a folder of their own (a file, a folder with contents, another file), a Trash
// and a journal of the test's own; each sweep run starts from the same disk.
class TrashCommandCrashTest : public ::testing::Test {
protected:
    const std::vector<std::string> names {"a.txt", "folder", "c.txt"};

    std::string work() const { return temp / "work"; }
    // The trash journal where the launch's clean-up looks for it.
    FileURL support() const { return FileURL::fromPath(temp / "support", true); }
    FileURL journal() const { return JournalPruning::trashJournalFolder(support()); }
    std::vector<FileURL> originals() const
    {
        std::vector<FileURL> urls;
        for (const std::string& name : names)
            urls.push_back(FileURL::fromPath(work() + "/" + name));
        return urls;
    }
    std::vector<FileURL> inTrash() const
    {
        std::vector<FileURL> urls;
        for (const std::string& name : names)
            urls.push_back(FileURL::fromPath(trash.files() + "/" + name));
        return urls;
    }
    void makeItems()
    {
        std::filesystem::remove_all(work());
        std::filesystem::remove_all(trash.folder());
        std::filesystem::remove_all(support().path());
        temp.write("work/a.txt", "a");
        temp.write("work/folder/inside.txt", "inside");
        temp.write("work/folder/sub/deep.txt", "deep");
        temp.write("work/c.txt", "c");
    }
    // Every item is in its place, or in the Trash with its .trashinfo; never in neither, never
    // in both, and nothing inside it lost.
    void expectEveryItemSomewhere(long n)
    {
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " after change " + std::to_string(n));
            const std::string original = work() + "/" + name;
            const std::string trashed = trash.files() + "/" + name;
            const bool home = test::exists(original);
            const bool inTheTrash = test::exists(trashed);
            EXPECT_NE(home, inTheTrash);
            if (inTheTrash) {
                EXPECT_TRUE(test::exists(trash.info() + "/" + name + ".trashinfo"));
            }
            if (name == "folder") {
                EXPECT_EQ(test::readFile((home ? original : trashed) + "/sub/deep.txt"), "deep");
            }
        }
    }

    test::TempDir temp;
    test::TestTrash trash;
};

// An item the stop kept from moving has its name reserved in the Trash already: the next
// launch takes the reservation back, so no record is left without its item.
TEST_F(TrashCommandCrashTest, AStopAnywhereInMoveToTrashLeavesEveryItemInItsPlaceOrInTheTrash)
{
    makeItems();
    const auto sweep = test::runCrashSweep(
        [&] { TrashCommandWork::moveToTrash(originals(), journal(), 1000, FileURL::fromPath(trash.files(), true)); },
        [&](long n, test::CrashOutcome outcome) {
            JournalPruning::runAll(support(), 1000);
            expectEveryItemSomewhere(n);
            const std::map<std::string, bool> records =
                std::filesystem::exists(trash.info()) ? test::folderEntries(trash.info()) : std::map<std::string, bool>{};
            EXPECT_EQ(records.size(), trash.count()) << "after change " << n;
            if (outcome == test::CrashOutcome::completed) {
                EXPECT_EQ(trash.count(), names.size());
            }
            makeItems();
        });
    EXPECT_TRUE(sweep.problem.empty()) << sweep.problem;
    EXPECT_EQ(sweep.last, test::CrashOutcome::completed);
    EXPECT_GT(sweep.runs, long(names.size()));
}

TEST_F(TrashCommandCrashTest, AStopAnywhereInPutBackLeavesEveryItemInItsPlaceOrInTheTrash)
{
    const auto trashAll = [&] {
        makeItems();
        const TrashCommandWork::TrashBatch batch =
            TrashCommandWork::moveToTrash(originals(), journal(), 1000, FileURL::fromPath(trash.files(), true));
        ASSERT_TRUE(batch.problems.isEmpty()) << batch.problems.join('\n').toStdString();
        ASSERT_EQ(trash.count(), names.size());
    };
    trashAll();
    const auto sweep = test::runCrashSweep(
        [&] { TrashCommandWork::putBack(inTrash(), false, journal()); },
        [&](long n, test::CrashOutcome outcome) {
            expectEveryItemSomewhere(n);
            if (outcome == test::CrashOutcome::completed) {
                EXPECT_EQ(test::visibleNames(work()), (std::set<std::string>(names.begin(), names.end())));
            }
            trashAll();
        });
    EXPECT_TRUE(sweep.problem.empty()) << sweep.problem;
    EXPECT_EQ(sweep.last, test::CrashOutcome::completed);
    EXPECT_GT(sweep.runs, long(names.size()));
}

} // namespace
} // namespace qs
