/*
 * Tests the colour swatches and the tags sheet of a pane against real extended attributes on disk.
 * Tests seed tags by writing the attribute directly, select files in the pane, then act through a
 * swatch or the sheet. The edits run through the shared TagEditQueue, so the tests wait for it and
 * for the event loop before they compare the file's attribute with the tags on the pane's row.
 * Tests that need real attributes skip themselves where the file system takes none.
 */
#include "app/BrowserWindowController.h"
#include "operations/TagEditQueue.h"
#include "platform/files/TagAttribute.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QWidgetAction>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace qs {
namespace {

// A pane over a folder of files whose tags the tests set through the attribute itself.
class PaneTagsTest : public ::testing::Test {
protected:
    // The comma expression runs makeFiles() before the pane is built, so the three files already
    // exist when it gets the folder.
    PaneTagsTest() : work(temp.mkdir("work")), launched((makeFiles(), work)) { }

    void makeFiles()
    {
        for (const char* name : {"one.txt", "two.txt", "three.txt"})
            temp.write(std::string("work/") + name, "x");
    }
    // Sets and removes a throwaway attribute on one.txt, so the answer holds for the very folder
    // the tests use and the file's tags stay untouched.
    bool attributesWork()
    {
        const std::string probe = work + "/one.txt";
        if (::lsetxattr(probe.c_str(), "user.quillstack-probe", "1", 1, 0) != 0)
            return false;
        ::lremovexattr(probe.c_str(), "user.quillstack-probe");
        return true;
    }
    std::string path(const std::string& name) const { return work + "/" + name; }
    FileURL url(const std::string& name) const { return FileURL::fromPath(path(name)); }
    // Writes the raw bytes past the pane and its queue. The length leaves out the terminating
    // null, which would otherwise become part of the last tag.
    void setTags(const std::string& name, const QByteArray& value)
    {
        ASSERT_EQ(::lsetxattr(path(name).c_str(), TagAttribute::name, value.constData(), size_t(value.size()), 0), 0);
    }
    // An attribute that can't be read gives an empty list, the same as a file without tags.
    QStringList tags(const std::string& name) { return TagAttribute::read(path(name)).value_or(QStringList()); }
    // Setting an attribute moves a file's status change time but not its modification time, so two
    // equal results show that no write came between.
    struct timespec changeTime(const std::string& name)
    {
        struct stat status {};
        ::lstat(path(name).c_str(), &status);
        return status.st_ctim;
    }
    BrowserWindowController& pane() { return launched.pane(); }
    // The size check catches a name the pane could not select. An empty list leaves nothing
    // selected.
    void showSelecting(const std::vector<std::string>& names)
    {
        launched.show(work, false);
        std::set<FileURL> urls;
        for (const std::string& name : names)
            urls.insert(url(name));
        pane().restoreSelection(urls);
        ASSERT_EQ(pane().selectedURLs().size(), names.size());
    }
    QStringList rowTags(const std::string& name)
    {
        for (const FileItem& item : pane().allItems)
            if (item.url == url(name))
                return item.tagNames;
        // A marker rather than an empty list, so that a missing row is not taken for a row without
        // tags.
        return {QStringLiteral("<no row>")};
    }
    // Runs the main loop until the condition holds (or a generous limit passes).
    template <typename Condition>
    bool waitFor(Condition condition)
    {
        for (int round = 0; round < 1000; ++round) {
            // The queue is drained first and events are processed next, so results it has posted
            // to the main thread are in place before the condition is checked.
            TagEditQueue::shared().waitUntilIdle();
            QCoreApplication::processEvents();
            if (condition())
                return true;
            QTest::qWait(5);
        }
        return false;
    }
    void clickSwatch(const QString& accessibleName)
    {
        QMenu menu;
        QWidgetAction* row = pane().tagSwatchMenuItem(&menu);
        for (auto* button : row->defaultWidget()->findChildren<QPushButton*>())
            if (button->accessibleName() == accessibleName) {
                button->click();
                return;
            }
        FAIL() << "no swatch " << accessibleName.toStdString();
    }
    const Alert* sheet() { return launched.sheets.showingAlert(pane().window()); }
    void answerTagsSheet(const QString& text)
    {
        ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
        auto* field = qobject_cast<QLineEdit*>(sheet()->accessory.data());
        ASSERT_TRUE(field);
        field->setText(text);
        ASSERT_TRUE(launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(QStringLiteral("Set"))));
    }

    // Members are built in this order, and the constructor depends on it: work is made inside
    // temp, and launched is given work.
    test::TempDir temp;
    std::string work;
    test::LaunchedPane launched;
};

TEST_F(PaneTagsTest, SwatchesSetOrClearTheColourAndTheRowsFollow)
{
    if (!attributesWork())
        GTEST_SKIP() << "no user extended attributes here";
    // The lower-case "red" must still count as the colour: clearing leaves only Work.
    setTags("one.txt", "red,Work");
    setTags("two.txt", "Red,Work");
    setTags("three.txt", "Work");
    showSelecting({"one.txt"});
    clickSwatch(QStringLiteral("Clear colour tag"));
    ASSERT_TRUE(waitFor([&] { return rowTags("one.txt") == QStringList {QStringLiteral("Work")}; }));
    EXPECT_EQ(tags("one.txt"), QStringList {QStringLiteral("Work")});

    // Blue goes first and the earlier colour goes; an item already so is not written.
    const struct timespec before = changeTime("three.txt");
    pane().restoreSelection({url("two.txt"), url("three.txt")});
    setTags("three.txt", "Blue,Work");
    // Taken after setTags, because that write moves the change time itself. From here on, a
    // rewrite of even the same value would show.
    const struct timespec unchanged = changeTime("three.txt");
    clickSwatch(QStringLiteral("Blue tag"));
    ASSERT_TRUE(waitFor([&] { return rowTags("two.txt") == QStringList({QStringLiteral("Blue"), QStringLiteral("Work")}); }));
    EXPECT_EQ(tags("two.txt"), (QStringList {QStringLiteral("Blue"), QStringLiteral("Work")}));
    const struct timespec after = changeTime("three.txt");
    EXPECT_TRUE(after.tv_sec == unchanged.tv_sec && after.tv_nsec == unchanged.tv_nsec);
    (void)before;

    // With nothing selected a swatch does nothing (and does not beep).
    pane().deselectAllViews();
    const int beeps = launched.beeps.count;
    clickSwatch(QStringLiteral("Red tag"));
    EXPECT_EQ(launched.beeps.count, beeps);

    // A separate program reads the attribute back, to check the stored bytes without TagAttribute.
    // Where it isn't installed, the test ends here as passed.
    const QString getfattr = QStandardPaths::findExecutable(QStringLiteral("getfattr"));
    if (getfattr.isEmpty())
        return;
    QProcess process;
    process.start(getfattr, {"--only-values", "--absolute-names", "-n", "user.xdg.tags", QString::fromStdString(path("two.txt"))});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("Blue,Work"));
}

TEST_F(PaneTagsTest, TheSheetShowsSharedTagsAndChangesOnlyWhatWasEdited)
{
    if (!attributesWork())
        GTEST_SKIP() << "no user extended attributes here";
    // "A" and "a" count as one shared tag, shown in the first file's spelling. B and C are each on
    // one file only, so the field leaves them out.
    setTags("one.txt", "A,B");
    setTags("two.txt", "a,C");
    showSelecting({"one.txt", "two.txt"});
    pane().editTagsForSelection();
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->messageText, QStringLiteral("Tags for 2 Items"));
    EXPECT_EQ(sheet()->buttons, (QStringList {QStringLiteral("Set"), QStringLiteral("Cancel")}));
    auto* field = qobject_cast<QLineEdit*>(sheet()->accessory.data());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("A"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Tag names, separated by commas"));
    // Only D is new, so it is added to both files. B and C stay although the field never showed
    // them, and two.txt keeps its own "a".
    answerTagsSheet(QStringLiteral("A, D"));
    ASSERT_TRUE(waitFor([&] { return rowTags("two.txt").contains(QStringLiteral("D")); }));
    EXPECT_EQ(tags("one.txt"), (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_EQ(tags("two.txt"), (QStringList {QStringLiteral("a"), QStringLiteral("C"), QStringLiteral("D")}));

    // "a" alone (another case) changes nothing: no file is written.
    const struct timespec one = changeTime("one.txt");
    pane().editTagsForSelection();
    answerTagsSheet(QStringLiteral("a, d"));
    // No row is expected to change, so there is no condition to wait for; draining the queue gives
    // a wrong write time to happen.
    TagEditQueue::shared().waitUntilIdle();
    launched.settle();
    const struct timespec again = changeTime("one.txt");
    EXPECT_TRUE(one.tv_sec == again.tv_sec && one.tv_nsec == again.tv_nsec);

    // Blanks and empty pieces around names.
    showSelecting({"three.txt"});
    pane().editTagsForSelection();
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->messageText, QStringLiteral("Tags for “three.txt”"));
    // Splits into "a", "", "b" and "a": the empty piece and the repeat are dropped, which leaves a
    // and b.
    answerTagsSheet(QStringLiteral(" a, , b,  a"));
    ASSERT_TRUE(waitFor([&] { return !rowTags("three.txt").isEmpty(); }));
    EXPECT_EQ(tags("three.txt"), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(PaneTagsTest, BusyOrNothingSelected)
{
    showSelecting({});
    const int beeps = launched.beeps.count;
    pane().editTagsForSelection();
    EXPECT_EQ(launched.beeps.count, beeps + 1);
    showSelecting({"one.txt"});
    // A busy pane ignores the command silently, so the beep count stays at the one from the empty
    // selection.
    pane().setBusy(true);
    pane().editTagsForSelection();
    launched.settle();
    EXPECT_FALSE(sheet());
    EXPECT_EQ(launched.beeps.count, beeps + 1);
    pane().setBusy(false);
}

TEST_F(PaneTagsTest, FailedWritesAreReportedInOneAlert)
{
    if (!attributesWork())
        GTEST_SKIP() << "no user extended attributes here";
    showSelecting({"one.txt", "two.txt"});
    {
        test::FaultyFileSystem faulty;
        // The final true makes every setxattr from the first on fail, so both files are refused
        // and the alert has two lines.
        faulty.fail(FileCall::setxattr, 1, ENOTSUP, true);
        test::ScopedFileSystem installed(faulty);
        clickSwatch(QStringLiteral("Green tag"));
        // Waiting inside the block keeps the fault installed until the writes have been tried.
        ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    }
    EXPECT_EQ(sheet()->messageText, QStringLiteral("Tags were not changed"));
    EXPECT_EQ(sheet()->informativeText.split(QLatin1Char('\n')).size(), 2);
    EXPECT_TRUE(sheet()->informativeText.startsWith(QStringLiteral("one.txt: ")));
    // The first alert has to go, or the next wait for a sheet would be met by it at once.
    launched.sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(QStringLiteral("OK")));

    {
        test::FaultyFileSystem faulty;
        // Without the final true only the first setxattr fails: one.txt is refused, two.txt turns
        // Green, and the title changes to "Some tags".
        faulty.fail(FileCall::setxattr, 1, ENOTSUP);
        test::ScopedFileSystem installed(faulty);
        clickSwatch(QStringLiteral("Green tag"));
        ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    }
    EXPECT_EQ(sheet()->messageText, QStringLiteral("Some tags were not changed"));
    EXPECT_EQ(tags("two.txt"), QStringList {QStringLiteral("Green")});
    EXPECT_EQ(rowTags("two.txt"), QStringList {QStringLiteral("Green")});
}

} // namespace
} // namespace qs
