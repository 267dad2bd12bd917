/*
 * Checks what the rename sheet shows for given controls, without widgets and without touching a
 * disk. Small builders make the controls, and planOf turns them into a rule and a plan over
 * invented paths in /f, with a set of names answering which files exist. The table test compares
 * that plan's rows and summary with each case. The other tests pass single rows straight to
 * newNameCell, and check what a change of kind does to the fields, labels and headings.
 */
#include "commands/BatchRenameSheetModel.h"

#include <gtest/gtest.h>

#include <set>

namespace qs {
namespace {

using BatchRenameSheetModel::Controls;
using BatchRenameSheetModel::Kind;
using BatchRenameSheetModel::Tone;

// One case: sources in a folder /f, the controls, names that exist on disk besides them, and
// what the sheet shows for the plan.
struct SheetCase {
    // Added to failure messages through SCOPED_TRACE, since the cases share one loop.
    const char* what;
    // The order counts: numbering follows it, and the expected cells are matched to it by index.
    std::vector<std::string> sources;
    Controls controls;
    std::set<std::string> onDisk; // names that exist in /f (the sources always do)
    // One cell for each source, unchanged names included; a problem is part of the cell's text.
    std::vector<QString> newNameCells;
    QString summary;
    Tone summaryTone;
    // False both when nothing would change and when a name has a problem; one problem is enough to
    // block the other renames.
    bool canRename;
};

// Starts from choosingKind, as a choice in the sheet does, so fields not given here hold that
// kind's own defaults.
Controls kindWith(Kind kind, QString first, QString second = {})
{
    Controls controls = BatchRenameSheetModel::choosingKind({}, kind);
    controls.first = std::move(first);
    // A null string means the argument was left out, while an empty one is a real value. For
    // numberFiles, leaving it out keeps the default "1", and passing "" clears the field, which
    // the empty start case needs.
    if (!second.isNull())
        controls.second = std::move(second);
    return controls;
}

Controls replacing(QString find, QString replacement, bool matchCase = false)
{
    Controls controls = kindWith(Kind::replaceText, std::move(find), std::move(replacement));
    controls.matchCase = matchCase;
    return controls;
}

// Works on its own copy, so it can wrap another builder's result inside the table.
Controls withExtension(Controls controls)
{
    controls.includeExtension = true;
    return controls;
}

const QString noChange = QStringLiteral("No names would change.");
const QString twoProblems = QStringLiteral("2 names have problems — fix them to continue.");
const QString oneProblem = QStringLiteral("1 name has a problem — fix them to continue.");

// Runs a case through the same steps as the sheet: controls to rule, then rule and sources to
// plan. The answer about existing names comes from the case, not from a disk.
BatchRename::Plan planOf(const SheetCase& c)
{
    std::vector<FileURL> sources;
    std::set<std::string> onDisk = c.onDisk;
    for (const std::string& name : c.sources) {
        sources.push_back(FileURL::fromPath("/f/" + name));
        // The sources exist too, so the plan itself has to see that a name is free when the
        // selected item holding it is being renamed away.
        onDisk.insert(name);
    }
    // The last path component is enough to compare, because the paths all lie in /f.
    auto exists = [onDisk](const FileURL& url) { return onDisk.count(url.lastPathComponent()) > 0; };
    return BatchRename::plan(sources, BatchRenameSheetModel::rule(c.controls), c.controls.includeExtension, exists);
}

TEST(BatchRenameSheetModelTest, ControlsGiveThePlanTheSheetShows)
{
    const std::vector<std::string> photos {"a.jpg", "b.jpg", "c.jpg"};
    // Some cases turn on a detail. Removing x from "xa.txt" and "Ax.txt" leaves "a.txt" and
    // "A.txt", which differ only in case and so clash. Numbering "f 1.txt" and "f 2.txt" from 2
    // gives the first a name the second still has, but the second moves on to "f 3.txt", so
    // nothing collides. The start with 23 digits is beyond a 64-bit integer and falls back to 1,
    // as unreadable text does. Removing "abc" from the name "abc" leaves an empty name, which
    // blocks the sheet even though "d" is fine.
    const SheetCase cases[] = {
        {"the initial state changes nothing", {"a.txt", "b.txt"}, Controls {}, {}, {"a.txt", "b.txt"}, noChange, Tone::secondary, false},
        {"without match case, any case matches", {"Report.txt", "report 2.txt"}, replacing("report", "memo"), {},
         {"memo.txt", "memo 2.txt"}, "2 of 2 will be renamed.", Tone::secondary, true},
        {"with match case, only the exact case", {"Report.txt", "report 2.txt"}, replacing("report", "memo", true), {},
         {"Report.txt", "memo 2.txt"}, "1 of 2 will be renamed.", Tone::secondary, true},
        {"a suffix goes before the extension", {"report.txt", "notes.md"}, kindWith(Kind::addSuffix, "-old"), {},
         {"report-old.txt", "notes-old.md"}, "2 of 2 will be renamed.", Tone::secondary, true},
        {"a suffix goes after the whole name with the extension", {"report.txt", "notes.md"},
         withExtension(kindWith(Kind::addSuffix, "-old")), {}, {"report.txt-old", "notes.md-old"}, "2 of 2 will be renamed.",
         Tone::secondary, true},
        {"numbers are never padded", photos, kindWith(Kind::numberFiles, "Photo", "9"), {},
         {"Photo 9.jpg", "Photo 10.jpg", "Photo 11.jpg"}, "3 of 3 will be renamed.", Tone::secondary, true},
        {"an empty start counts from 1", photos, kindWith(Kind::numberFiles, "Photo", ""), {},
         {"Photo 1.jpg", "Photo 2.jpg", "Photo 3.jpg"}, "3 of 3 will be renamed.", Tone::secondary, true},
        {"an unreadable start counts from 1", photos, kindWith(Kind::numberFiles, "Photo", "abc"), {},
         {"Photo 1.jpg", "Photo 2.jpg", "Photo 3.jpg"}, "3 of 3 will be renamed.", Tone::secondary, true},
        {"a negative start is taken", photos, kindWith(Kind::numberFiles, "Photo", "-2"), {},
         {"Photo -2.jpg", "Photo -1.jpg", "Photo 0.jpg"}, "3 of 3 will be renamed.", Tone::secondary, true},
        {"a plus sign is taken", photos, kindWith(Kind::numberFiles, "Photo", "+3"), {},
         {"Photo 3.jpg", "Photo 4.jpg", "Photo 5.jpg"}, "3 of 3 will be renamed.", Tone::secondary, true},
        {"a start too large counts from 1", photos, kindWith(Kind::numberFiles, "Photo", "99999999999999999999999"), {},
         {"Photo 1.jpg", "Photo 2.jpg", "Photo 3.jpg"}, "3 of 3 will be renamed.", Tone::secondary, true},
        {"names equal but for case are duplicates", {"xa.txt", "Ax.txt"}, replacing("x", ""), {},
         {"a.txt — same name as another item", "A.txt — same name as another item"}, twoProblems, Tone::red, false},
        {"a name an unselected item has already exists", {"a.txt", "c.txt"}, replacing("a", "b"), {"b.txt"},
         {"b.txt — already exists", "c.txt"}, oneProblem, Tone::red, false},
        {"a name another selected item leaves is free", {"f 1.txt", "f 2.txt"}, kindWith(Kind::numberFiles, "f", "2"), {},
         {"f 2.txt", "f 3.txt"}, "2 of 2 will be renamed.", Tone::secondary, true},
        {"an empty name is invalid", {"abc", "d"}, replacing("abc", ""), {}, {"(empty name)", "d"}, oneProblem, Tone::red, false},
        {"two of three change", {"x1.txt", "x2.txt", "z.txt"}, replacing("x", "y"), {}, {"y1.txt", "y2.txt", "z.txt"},
         "2 of 3 will be renamed.", Tone::secondary, true},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchRename::Plan plan = planOf(c);
        // Stops here on a mismatch, because the loop below indexes the rows, cells and sources
        // together.
        ASSERT_EQ(plan.rows.size(), c.newNameCells.size());
        for (size_t i = 0; i < plan.rows.size(); ++i) {
            // The plan keeps the order of the sources, so row i still shows source i's current
            // name.
            EXPECT_EQ(BatchRenameSheetModel::currentNameText(plan.rows[i]), QString::fromStdString(c.sources[i]));
            EXPECT_EQ(BatchRenameSheetModel::newNameCell(plan.rows[i]).text, c.newNameCells[i]) << "row " << i;
        }
        const BatchRenameSheetModel::Summary summary = BatchRenameSheetModel::summary(plan);
        EXPECT_EQ(summary.text, c.summary);
        EXPECT_EQ(summary.tone, c.summaryTone);
        EXPECT_EQ(summary.canRename, c.canRename);
    }
}

TEST(BatchRenameSheetModelTest, CellsTellProblemsAndUnchangedNamesApart)
{
    const FileURL source = FileURL::fromPath(std::string("/f/a.txt"));
    // Builds a row by hand, so a cell can be checked for a name and problem without a rule that
    // produces them.
    const auto cellOf = [&](std::string name, std::optional<BatchRename::Problem> problem) {
        return BatchRenameSheetModel::newNameCell({source, std::move(name), std::move(problem)});
    };
    // Unchanged is told from the name alone: it equals the source's last component. Such a cell is
    // toned down, while a changed one gets the normal label tone.
    const BatchRenameSheetModel::Cell unchanged = cellOf("a.txt", std::nullopt);
    EXPECT_EQ(unchanged.tone, Tone::secondary);
    EXPECT_EQ(unchanged.accessibleText, QStringLiteral("New name a.txt"));
    const BatchRenameSheetModel::Cell changed = cellOf("b.txt", std::nullopt);
    EXPECT_EQ(changed.tone, Tone::label);
    EXPECT_TRUE(changed.toolTip.isEmpty());
    // An empty name would leave the cell blank, so a placeholder is shown. The tooltip gives the
    // reason, and the spoken text starts with "Problem:" because the red tone alone cannot be
    // heard.
    const BatchRenameSheetModel::Cell empty = cellOf("", BatchRename::Problem::invalidName());
    EXPECT_EQ(empty.tone, Tone::red);
    EXPECT_EQ(empty.toolTip, QStringLiteral("Names cannot be empty or contain a slash."));
    EXPECT_EQ(empty.accessibleText, QStringLiteral("Problem: (empty name)"));
    const BatchRenameSheetModel::Cell taken = cellOf("b.txt", BatchRename::Problem::exists("b.txt"));
    EXPECT_EQ(taken.accessibleText, QStringLiteral("Problem: b.txt — already exists"));
}

TEST(BatchRenameSheetModelTest, EachKindShowsItsControlsAndResetsTheFields)
{
    Controls typed;
    typed.first = "old";
    typed.second = "text";
    typed.matchCase = true;
    // Choosing a kind drops the typed texts and puts in the new kind's defaults, but match case is
    // carried over.
    const Controls numbering = BatchRenameSheetModel::choosingKind(typed, Kind::numberFiles);
    EXPECT_EQ(numbering.first, QString());
    EXPECT_EQ(numbering.second, QStringLiteral("1"));
    EXPECT_TRUE(numbering.matchCase);
    // The "1" belongs to numbering and must not stay behind as text for a prefix.
    EXPECT_EQ(BatchRenameSheetModel::choosingKind(numbering, Kind::addPrefix).second, QString());

    const auto replace = BatchRenameSheetModel::layout(Kind::replaceText);
    EXPECT_EQ(replace.firstLabel, QStringLiteral("Find:"));
    EXPECT_EQ(replace.secondLabel, QStringLiteral("Replace with:"));
    EXPECT_TRUE(replace.matchCaseShown);
    const auto prefix = BatchRenameSheetModel::layout(Kind::addPrefix);
    EXPECT_EQ(prefix.firstLabel, QStringLiteral("Prefix:"));
    // A kind with a single field has no second label at all, and its row is hidden as well.
    EXPECT_FALSE(prefix.secondLabel);
    EXPECT_FALSE(prefix.secondRowShown);
    EXPECT_FALSE(prefix.matchCaseShown);
    const auto changeCase = BatchRenameSheetModel::layout(Kind::changeCase);
    EXPECT_FALSE(changeCase.firstRowShown);
    EXPECT_TRUE(changeCase.caseStyleShown);

    Controls upper = BatchRenameSheetModel::choosingKind({}, Kind::changeCase);
    // This kind takes no text; its rule comes from the selected segment, where index 1 means upper
    // case.
    upper.caseSegment = 1;
    EXPECT_EQ(BatchRenameSheetModel::rule(upper), BatchRename::Rule(BatchRename::ChangeCase {BatchRename::CaseStyle::upper}));
    EXPECT_EQ(BatchRenameSheetModel::heading(1), QStringLiteral("Rename 1 Item"));
    EXPECT_EQ(BatchRenameSheetModel::heading(3), QStringLiteral("Rename 3 Items"));
}

} // namespace
} // namespace qs
