/*
 * Runs the real rename sheet over files in a temporary folder and checks what its widgets show and
 * what it hands to onApply. The plan is worked out in the background after each change of the
 * controls, so a test edits a field, calls waitForPlan and only then reads the summary or presses
 * a key. Plans that the sheet applies are collected in the fixture, which shows both that a rename
 * went out and that none did.
 */
#include "commands/BatchRenameSheet.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace qs {
namespace {

// The sheet shown on its own over files of a temporary folder.
class BatchRenameSheetTest : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    std::unique_ptr<BatchRenameSheet> openSheet(const std::vector<std::string>& names)
    {
        std::vector<FileURL> sources;
        for (const std::string& name : names)
            sources.push_back(FileURL::fromPath(temp.write(name, name), false));
        auto sheet = std::make_unique<BatchRenameSheet>(sources, nullptr);
        // Set before begin, so no plan can be applied unseen. It captures the fixture, which the
        // sheet must therefore not outlive.
        sheet->onApply = [this](const BatchRename::Plan& plan) { applied.push_back(plan); };
        sheet->begin();
        waitForPlan(*sheet);
        return sheet;
    }
    static void waitForPlan(const BatchRenameSheet& sheet)
    {
        // A failed ASSERT leaves just this helper, so after a timeout the test is marked as failed
        // but its next lines still run.
        ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet.isPlanCurrent(); }, 10000));
    }
    static void press(BatchRenameSheet& sheet, Qt::Key key)
    {
        // The key goes to a text field, as when someone is typing, and must still act on the sheet
        // as a whole.
        QTest::keyClick(sheet.firstField(), key);
    }

    test::TempDir temp;
    std::vector<BatchRename::Plan> applied;
};

TEST_F(BatchRenameSheetTest, OpensOnReplaceTextWithNothingToRename)
{
    auto sheet = openSheet({"a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(sheet->kindPopup()->currentText(), QStringLiteral("Replace Text"));
    EXPECT_EQ(sheet->kindPopup()->accessibleName(), QStringLiteral("Rename rule"));
    EXPECT_EQ(sheet->firstLabel()->text(), QStringLiteral("Find:"));
    EXPECT_EQ(sheet->secondLabel()->text(), QStringLiteral("Replace with:"));
    EXPECT_TRUE(sheet->firstField()->text().isEmpty());
    // Visibility is asked relative to the panel, so the answer does not depend on whether the
    // panel itself is on screen.
    EXPECT_TRUE(sheet->matchCase()->isVisibleTo(sheet->panel()));
    EXPECT_FALSE(sheet->caseStyle()->isVisibleTo(sheet->panel()));
    EXPECT_FALSE(sheet->includeExtension()->isChecked());
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("No names would change."));
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    EXPECT_EQ(sheet->table()->model()->rowCount(), 3);
    EXPECT_EQ(sheet->table()->model()->index(1, 1).data().toString(), QStringLiteral("b.txt"));

    sheet->kindPopup()->setCurrentIndex(3); // Number Files
    // Setting the index from code does not emit QComboBox::activated as a person's choice does, so
    // the test calls the handler itself.
    sheet->kindChanged();
    EXPECT_EQ(sheet->firstLabel()->text(), QStringLiteral("Name:"));
    EXPECT_EQ(sheet->secondField()->text(), QStringLiteral("1"));
    EXPECT_FALSE(sheet->matchCase()->isVisibleTo(sheet->panel()));
}

TEST_F(BatchRenameSheetTest, RenameHandsOverOnlyThePlanOfTheControlsAsTheyAre)
{
    auto sheet = openSheet({"a.txt", "b.txt", "c.txt"});
    sheet->firstField()->setText(QStringLiteral("a"));
    sheet->secondField()->setText(QStringLiteral("z"));
    // The plan for these texts has not arrived: Rename does nothing yet.
    EXPECT_FALSE(sheet->isPlanCurrent());
    EXPECT_FALSE(sheet->renameButton()->isEnabled());
    // Called directly, past the disabled button, to show that apply itself refuses a plan older
    // than the controls.
    sheet->apply();
    EXPECT_TRUE(applied.empty());

    waitForPlan(*sheet);
    // Of the three names only "a.txt" contains an "a"; it becomes "z.txt".
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("1 of 3 will be renamed."));
    press(*sheet, Qt::Key_Return);
    ASSERT_EQ(applied.size(), 1u);
    ASSERT_EQ(applied[0].rows.size(), 3u) << "unchanged rows are handed over too";
    EXPECT_EQ(applied[0].rows[0].newName, "z.txt");
    EXPECT_FALSE(sheet->panel()->isVisible());
    sheet->apply();
    EXPECT_EQ(applied.size(), 1u) << "an ended sheet applies nothing";
}

TEST_F(BatchRenameSheetTest, ReturnDoesNothingWhileNamesHaveProblemsAndEscapeCancels)
{
    auto sheet = openSheet({"xa.txt", "Ax.txt"});
    // The replacement stays empty and case is ignored, so "xa.txt" and "Ax.txt" become "a.txt" and
    // "A.txt", which count as the same name.
    sheet->firstField()->setText(QStringLiteral("x"));
    waitForPlan(*sheet);
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("2 names have problems — fix them to continue."));
    EXPECT_EQ(sheet->table()->model()->index(0, 1).data().toString(), QStringLiteral("a.txt — same name as another item"));
    press(*sheet, Qt::Key_Return);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(sheet->panel()->isVisible());

    press(*sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_TRUE(applied.empty());
}

} // namespace
} // namespace qs
