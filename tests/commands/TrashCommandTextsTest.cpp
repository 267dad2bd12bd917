/*
 * Pins the exact wording that the Trash, rename and new-item commands show, along with the
 * starting contents of new files. Each test builds plain values in memory, passes them to a text
 * function and compares the returned strings or alert fields literally, so a changed quote mark,
 * plural or line break fails here. The tests share no state and can run in any order. Table-driven
 * tests label each row with a trace, so a failure names the row it came from.
 */
#include "commands/ItemCommandTexts.h"
#include "commands/NewFileTemplates.h"
#include "commands/TrashCommandTexts.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

FileURL trashTextsFile(const std::string& path)
{
    return FileURL::fromPath(path);
}

// Follows one outcome through both steps: its three lists become notes, then the notes become one
// sheet.
TEST(TrashCommandTexts, PutBackNotesComeInTheirOrderWithOneLinePerItem)
{
    TrashRecovery::Outcome outcome;
    // Each pair is the old place and the new one. The note shows only the last path component of
    // each, so /home/b and /home/b (restored 2) become "b → b (restored 2)".
    outcome.renamed = {{trashTextsFile("/home/a.txt"), trashTextsFile("/home/a (restored).txt")},
                       {trashTextsFile("/home/b"), trashTextsFile("/home/b (restored 2)")}};
    outcome.unknown = {trashTextsFile("/t/files/x.txt")};
    outcome.failures = {QStringLiteral("c.txt: Permission denied"), QStringLiteral("d.txt: No space left on device")};

    const QStringList notes = TrashCommandTexts::putBackNotes(outcome);
    // Must stop the test on a mismatch, because the lines below index notes 0 to 2. Two renames
    // share one note and two failures share another, so five entries give three notes.
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes[0], QStringLiteral("These went back under a new name because the original name is taken:\n"
                                       "\u2022 a.txt \u2192 a (restored).txt\n\u2022 b \u2192 b (restored 2)"));
    EXPECT_EQ(notes[1], QStringLiteral("Put Back isn't available for \u201Cx.txt\u201D: the Trash holds no record of where "
                                       "it came from. Drag it to the folder where it belongs."));
    EXPECT_EQ(notes[2], QStringLiteral("c.txt: Permission denied\nd.txt: No space left on device"));

    // The flag picks only the headline here: true gives "finished with notes", false gives
    // "Nothing was put back". The notes themselves are joined with a blank line between them.
    const std::optional<Alert> restored = TrashCommandTexts::putBackNotesSheet(notes, true);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->messageText, QStringLiteral("Put Back finished with notes"));
    EXPECT_EQ(restored->informativeText, notes.join(QStringLiteral("\n\n")));
    EXPECT_EQ(TrashCommandTexts::putBackNotesSheet(notes, false)->messageText, QStringLiteral("Nothing was put back"));
    // With no notes there is no sheet at all, even when the flag is true.
    EXPECT_FALSE(TrashCommandTexts::putBackNotesSheet({}, true));
    EXPECT_TRUE(TrashCommandTexts::putBackNotes({}).isEmpty());
}

TEST(TrashCommandTexts, OneItemIsNamedAndSeveralAreCounted)
{
    // One and two are the border where the text switches from the item's name to a count, and
    // where "it" and "was" become "they" and "were".
    struct Case {
        size_t count;
        QString unknownStart;
        QString changedMessage;
    } cases[] = {
        {1, QStringLiteral("Put Back isn't available for \u201Citem0\u201D: the Trash holds no record of where it came"),
         QStringLiteral("\u201Citem0\u201D changed since it was trashed")},
        {2, QStringLiteral("Put Back isn't available for 2 items: the Trash holds no record of where they came"),
         QStringLiteral("2 items changed since they were trashed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<FileURL> unknown;
        std::vector<TrashJournal::Record> changed;
        for (size_t n = 0; n < c.count; ++n) {
            unknown.push_back(trashTextsFile("/t/files/item" + std::to_string(n)));
            // The two names differ on purpose: for one item the expected message says "item0", so
            // a text built from the original path would say "was-item0" and fail.
            TrashJournal::Record record;
            // Named as the Trash shows it, whatever name it had where it came from.
            record.original = trashTextsFile("/home/was-item" + std::to_string(n));
            record.trashedAt = trashTextsFile("/t/files/item" + std::to_string(n));
            changed.push_back(record);
        }
        // Compares only the beginning, up to "came", since the rest of the sentence is not in the
        // table.
        EXPECT_TRUE(TrashCommandTexts::unknownNote(unknown).startsWith(c.unknownStart));
        const Alert question = TrashCommandTexts::changedQuestion(changed);
        EXPECT_EQ(question.messageText, c.changedMessage);
        EXPECT_EQ(question.informativeText, QStringLiteral("Put Back anyway restores the edited version to its original folder."));
        EXPECT_EQ(question.buttons, (QStringList {QStringLiteral("Put Back Anyway"), QStringLiteral("Leave in Trash")}));
    }
}

TEST(TrashCommandTexts, TheEmptyTrashQuestionCountsItemsAndMarksItsButtonDestructive)
{
    // Zero takes the plural, and 2500 is written without a thousands separator. Sizes use decimal
    // units: 1500000 bytes is 1.5 MB, and 4096 bytes is 4.096 thousand, shown as 4 KB.
    struct Case {
        int items;
        int64_t bytes;
        QString message;
        QString size;
    } cases[] = {
        {1, 4096, QStringLiteral("Permanently delete 1 item?"), QStringLiteral("4 KB")},
        {0, 0, QStringLiteral("Permanently delete 0 items?"), QStringLiteral("Zero KB")},
        {2500, 1500000, QStringLiteral("Permanently delete 2500 items?"), QStringLiteral("1.5 MB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        TrashEmptying::Scope scope;
        scope.items = c.items;
        scope.bytes = c.bytes;
        const Alert question = TrashCommandTexts::emptyQuestion(scope);
        EXPECT_EQ(question.messageText, c.message);
        EXPECT_EQ(question.informativeText, QStringLiteral("This empties your Trash (about ") + c.size
                      + QStringLiteral(") and cannot be undone. Trash folders on other volumes are not touched."));
        EXPECT_EQ(question.style, AlertStyle::critical);
        EXPECT_EQ(question.buttons, (QStringList {QStringLiteral("Empty Trash"), QStringLiteral("Cancel")}));
        // An index into the buttons above, so 0 marks "Empty Trash". Reordering the buttons means
        // changing this index too.
        EXPECT_EQ(question.destructiveButton, 0);
    }
    // The counts are printed as passed in. Here the problems follow on single lines, while
    // trashProblems below separates them with a blank line.
    const Alert failed = TrashCommandTexts::emptyFailures(1, 2, {QStringLiteral("a: x"), QStringLiteral("b: y")});
    EXPECT_EQ(failed.messageText, QStringLiteral("Some items could not be deleted"));
    EXPECT_EQ(failed.informativeText, QStringLiteral("Deleted 1 of 2.\n\na: x\nb: y"));
    EXPECT_EQ(TrashCommandTexts::trashProblems({QStringLiteral("a: x"), QStringLiteral("b: y")}).informativeText,
              QStringLiteral("a: x\n\nb: y"));
    EXPECT_EQ(TrashCommandTexts::cannotSeeTrash().buttons,
              (QStringList {QStringLiteral("Show Enclosing Folder"), QStringLiteral("Cancel")}));
}

TEST(NewFileTemplates, SixRowsByteForByte)
{
    // The size is written out separately from the contents, so an edit to a template has to be
    // matched in both columns; "{\n}\n" is 4 bytes, for example.
    struct Row {
        const char* title;
        const char* fileName;
        std::string contents;
        size_t size;
    } rows[] = {
        {"Text File", "untitled.txt", "", 0},
        {"Markdown Document", "untitled.md", "", 0},
        {"JSON File", "untitled.json", "{\n}\n", 4},
        {"HTML Page", "untitled.html",
         "<!doctype html>\n<html>\n<head><meta charset=\"utf-8\"><title></title></head>\n<body>\n</body>\n</html>\n", 97},
        {"Shell Script", "untitled.sh", "#!/bin/zsh\n", 11},
        {"Empty File", "untitled", "", 0},
    };
    // Checked first because the loop indexes both lists with the same number. Row order matters
    // too, as rows are matched by position.
    ASSERT_EQ(newFileTemplates.size(), std::size(rows));
    for (size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(rows[index].title);
        EXPECT_EQ(newFileTemplates[index].title, QString::fromLatin1(rows[index].title));
        EXPECT_EQ(newFileTemplates[index].fileName, rows[index].fileName);
        EXPECT_EQ(newFileTemplates[index].contents, rows[index].contents);
        EXPECT_EQ(newFileTemplates[index].contents.size(), rows[index].size);
    }
}

TEST(ItemCommandTexts, TheRenameSheetNamesTheItemInStraightQuotes)
{
    const Alert sheet = ItemCommandTexts::renameSheet(QStringLiteral("report.pdf"));
    EXPECT_EQ(sheet.messageText, QStringLiteral("Rename \"report.pdf\""));
    EXPECT_EQ(sheet.buttons, (QStringList {QStringLiteral("Rename"), QStringLiteral("Cancel")}));
    EXPECT_EQ(ItemCommandTexts::renameFailed(QStringLiteral("why")).messageText, QStringLiteral("Couldn't rename item"));
    EXPECT_EQ(ItemCommandTexts::newFolderFailed(QStringLiteral("why")).messageText,
              QStringLiteral("Couldn't create a new folder"));
    // The reason passed in comes back unchanged as the informative text; the two checks before
    // this one look only at the headline.
    EXPECT_EQ(ItemCommandTexts::newFileFailed(QStringLiteral("why")).informativeText, QStringLiteral("why"));
}

} // namespace
} // namespace qs
