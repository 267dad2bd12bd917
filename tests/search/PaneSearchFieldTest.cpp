/*
 * Drives the search field of a launched pane with key events and checks the rows, the suggestions
 * and the location that follow. Typing filters the shown folder in place, running a suggestion or
 * opening a saved search moves the pane to another location, and emptying the field leads back to
 * the folder. The fixture writes three small files before the pane is launched on them, and
 * searches read real files. Results worked out in the background are there after
 * launched.settle(), so the tests call it before they look at them.
 */
#include "platform/appkit/PlainText.h"
#include "platform/appkit/TabGroup.h"
#include "platform/foundation/PropertyList.h"
#include "platform/spotlight/RecentlyUsed.h"
#include "search/SmartFolder.h"
#include "support/DrawnTexts.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/LaunchedPane.h"
#include "views/FileTableView.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace qs {
namespace {

// A launched pane on a small folder, searched by the real engine.
class PaneSearchField : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    // Relies on the order of the members: temp exists when makeFolder() writes into it, and folder
    // is set when the pane is launched on it. They are destroyed the other way round, so the pane
    // goes before its files.
    PaneSearchField() : folder(makeFolder(temp)), launched(folder) { }
    static std::string makeFolder(const test::TempDir& temp)
    {
        // The word "report" is in the contents of two files and in no file name, so a search by
        // contents and one by name can't be mistaken for each other.
        temp.write("Fruit/apple.txt", "red report");
        temp.write("Fruit/apricot.txt", "orange");
        temp.write("Fruit/banana.txt", "yellow report");
        return temp / "Fruit";
    }
    BrowserWindowController& pane() { return launched.pane(); }
    QLineEdit& field() { return *pane().searchFieldRef; }
    // Keys go where the user types: the field holds the focus in the active window, so the
    // pane's key map sees text being edited.
    void focusField()
    {
        // With the focus already there nothing is touched, so a selection made just before, as by
        // selectAll() ahead of a Backspace, is still there when the key arrives.
        if (field().hasFocus())
            return;
        TabGroup* group = pane().window()->tabGroup();
        group->activateWindow();
        // A failed ASSERT leaves this helper but not its caller: key() still sends its events, and
        // the test goes on with the failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        pane().window()->makeFirstResponder(&field());
        field().setFocus();
        ASSERT_TRUE(field().hasFocus());
    }
    void key(int code, const QString& text = {})
    {
        focusField();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        // sendEvent() returns after the field has handled the key, so what the pane does directly
        // in response can be checked without a turn of the event loop.
        QApplication::sendEvent(&field(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(&field(), &release);
    }
    void type(const QString& text)
    {
        // The key code is 0 because the line edit inserts the event's text. One event for each
        // character makes the pane filter at each step, as it would for a user.
        for (QChar c : text)
            key(0, QString(c));
    }
    Location folderLocation() const { return Location::folder(FileURL::fromPath(folder, true)); }

    test::TempDir temp;
    std::string folder;
    test::LaunchedPane launched;
};

TEST_F(PaneSearchField, EachKeyNarrowsTheRowsAndEmptyingShowsThemAll)
{
    ASSERT_EQ(pane().items.size(), 3u);
    // "a" is in all three names, "ap" in apple and apricot, and "apr" in apricot alone.
    const std::vector<size_t> expected {3, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
        type(QString(QStringLiteral("apr")[i]));
        EXPECT_EQ(pane().items.size(), expected[i]) << i;
    }
    EXPECT_TRUE(pane().filterIsLive);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Backspace);
    EXPECT_EQ(pane().items.size(), 3u);
    // Filtering is no navigation: the location is still the folder's after typing and deleting.
    EXPECT_EQ(pane().location, folderLocation());
    EXPECT_FALSE(pane().searchSuggestions.isVisible());
}

TEST_F(PaneSearchField, ArrowsAndReturnRunASuggestionAndKeepTheText)
{
    type(QStringLiteral("report"));
    ASSERT_TRUE(pane().searchSuggestions.isVisible());
    // Headings take up row numbers but are passed over. The three Downs select rows 1, 2 and 4,
    // and Up goes from 4 back to 2.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(pane().searchSuggestions.selectedRow(), 2); // Filename, This Computer
    key(Qt::Key_Down); // over the Contents header: Contents, in the folder
    key(Qt::Key_Return);
    launched.settle();
    const SearchQuery expected {QStringLiteral("report"), SearchQuery::Criterion::contents(),
        SearchQuery::Scope::folder(FileURL::fromPath(folder, true))};
    EXPECT_EQ(pane().location, Location::search(expected));
    EXPECT_FALSE(pane().searchSuggestions.isVisible());
    EXPECT_EQ(field().text(), QStringLiteral("report"));
    std::vector<std::string> names;
    for (const FileItem& item : pane().items)
        names.push_back(item.url.lastPathComponent());
    // apple.txt and banana.txt hold the word "report" and apricot.txt does not. The order is the
    // pane's own, as the names are not sorted here.
    EXPECT_EQ(names, (std::vector<std::string> {"apple.txt", "banana.txt"}));

    // Emptying the field goes back to the folder without a new history entry.
    const size_t entries = pane().history.entries.size();
    // With everything selected, one Backspace empties the field in a single step, without
    // filtering by shorter texts on the way.
    field().selectAll();
    key(Qt::Key_Backspace);
    launched.settle();
    EXPECT_EQ(pane().location, folderLocation());
    EXPECT_EQ(pane().history.entries.size(), entries);
}

TEST_F(PaneSearchField, ReturnWithoutASuggestionCommitsTheFilterAndEscapeHidesFirst)
{
    type(QStringLiteral("ap"));
    ASSERT_TRUE(pane().searchSuggestions.isVisible());
    // The first cancel hides the panel and leaves the text alone, as the filter committed below
    // shows. The return value tells that the command was used up.
    EXPECT_TRUE(pane().searchFieldCommand(BrowserWindowController::SearchFieldCommand::cancelOperation));
    EXPECT_FALSE(pane().searchSuggestions.isVisible());
    // No suggestion is selected, so Return keeps the filter: it is no longer live, but its text
    // and its two rows, apple and apricot, stay and the pane remains in the folder.
    key(Qt::Key_Return);
    EXPECT_FALSE(pane().filterIsLive);
    EXPECT_EQ(pane().filterText, QStringLiteral("ap"));
    EXPECT_EQ(pane().items.size(), 2u);
    EXPECT_EQ(pane().location, folderLocation());
}

// A listing this large is filtered in the background: keys typed one after another without
// a turn of the loop show the last text's rows, and Return commits them as they are.
TEST_F(PaneSearchField, KeysOverALargeFolderShowTheNewestTextsRows)
{
    constexpr int fileCount = 6000;
    std::vector<std::string> names;
    for (int i = 0; i < fileCount; ++i) {
        names.push_back("File " + std::to_string(i) + ".txt");
        temp.write("Large/" + names.back());
    }
    launched.show(temp / "Large");
    ASSERT_EQ(pane().items.size(), size_t(fileCount));
    // Works out the expected names with a plain case-insensitive search over all of them,
    // separately from the pane's filter. Sets ignore order but would also hide a row shown twice,
    // which is why the table's row count is compared as well.
    const auto expectRowsContaining = [&](const std::string& part) {
        std::set<std::string> expected;
        for (const std::string& name : names)
            if (QString::fromStdString(name).contains(QString::fromStdString(part), Qt::CaseInsensitive))
                expected.insert(name);
        std::set<std::string> shown;
        for (const FileItem& item : pane().items)
            shown.insert(item.name.toStdString());
        EXPECT_EQ(shown, expected) << part;
        EXPECT_EQ(pane().table->numberOfRows(), int(expected.size())) << part;
    };

    type(QStringLiteral("E 77"));
    launched.settle();
    // The numbers end at 5999, so "e 77" fits 77 and 770 to 779, which is 11 names. The capital
    // typed above must make no difference.
    expectRowsContaining("e 77");
    // A key that keeps every row, and one that widens the rows again.
    type(QStringLiteral("."));
    launched.settle();
    // The dot has to follow 77 directly, which leaves File 77.txt.
    expectRowsContaining("e 77.");
    // Two keys with no turn of the loop between them: the rows for the text in between must not be
    // what remains.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    launched.settle();
    // "e 7" fits 7, 70 to 79 and 700 to 799, which is 111 names, more than were shown before. The
    // filter therefore has to start from the whole listing again, not from the rows it last left.
    expectRowsContaining("e 7");
    key(Qt::Key_Return);
    // Nothing settles between Return and this check, so committing must keep the rows that are
    // already there.
    EXPECT_FALSE(pane().filterIsLive);
    expectRowsContaining("e 7");
}

// What the panel draws of each suggestion: the start of its title, and its scope on one line,
// whole, or shortened in its middle when a long folder name has no room.
TEST_F(PaneSearchField, TheSuggestionsShowEachScopeWholeWithoutAScrollBar)
{
    // The name holds a line break and ends in 40 characters without a space, so it can be neither
    // shown whole nor cut neatly between words.
    const std::string longName = "A folder whose\nname runs on and on past any panel " + std::string(40, 'x');
    temp.write(longName + "/report.txt", "report");
    temp.write("two\nlines/report.txt", "report");
    for (const std::string& shown : {folder, temp / "two\nlines", temp / longName}) {
        SCOPED_TRACE(shown);
        launched.show(shown);
        // Each round starts from an empty field, as the text would otherwise be added to what the
        // last round left.
        field().clear();
        type(QStringLiteral("report"));
        ASSERT_TRUE(pane().searchSuggestions.isVisible());
        auto* panel = pane().window()->tabGroup()->findChild<QFrame*>(QStringLiteral("searchSuggestions"));
        auto* table = pane().window()->tabGroup()->findChild<QTableView*>(QStringLiteral("searchSuggestionsTable"));
        ASSERT_TRUE(panel && table);
        EXPECT_FALSE(table->verticalScrollBar()->isVisible());
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());

        // Collects the texts as they are painted, so shortening with "…" shows up here although
        // the rows' own data is whole.
        std::set<QString> drawn;
        for (const test::DrawnText& text : test::drawnTexts(*panel))
            drawn.insert(text.text);
        for (const QString& text : drawn)
            EXPECT_FALSE(text.contains(u'\n')) << "a name's line break is drawn as a blank";
        for (const SearchSuggestionsPanel::Row& row : pane().searchSuggestions.rows()) {
            const auto* query = std::get_if<SearchQuery>(&row);
            // Rows that hold no query, such as headings, have no scope to check.
            if (!query)
                continue;
            // Compared in the form meant for display, in which a line break in a folder's name is
            // a blank.
            const QString scope = PlainText::displayName(query->scopeDescription());
            SCOPED_TRACE(scope.toStdString());
            const QString title = query->criterionDescription();
            const auto titleShown = std::find_if(drawn.begin(), drawn.end(), [&](const QString& text) {
                // A title may lose its end but not its start: it is drawn whole, or with the same
                // first four characters and "…" at the end.
                return text == title || (text.startsWith(title.left(4)) && text.endsWith(u'…'));
            });
            EXPECT_NE(titleShown, drawn.end()) << "the title keeps its start";
            // Below 20 characters there is room for the whole scope, so a shortened one counts as
            // a failure.
            if (scope.size() < 20) {
                EXPECT_TRUE(drawn.count(scope)) << "the scope is whole";
                continue;
            }
            // The long folder's name keeps its start and its end.
            const auto shortened = std::find_if(drawn.begin(), drawn.end(),
                [&](const QString& text) { return text.startsWith(scope.left(3)) && text.contains(u'…') && text.endsWith(scope.right(3)); });
            EXPECT_NE(shortened, drawn.end()) << "the scope is shortened in its middle";
        }
        // Hides the panel, so the next round's check that it is visible can't be met by this
        // round's.
        key(Qt::Key_Escape);
    }
}

TEST_F(PaneSearchField, ASmartFolderFileOpensAndABrokenOneAlerts)
{
    const SearchQuery byName {QStringLiteral("an"), SearchQuery::Criterion::name(), SearchQuery::Scope::folder(FileURL::fromPath(folder, true))};
    // Lies beside the searched folder, not in it. Its own name contains "an" too, but the one row
    // expected is banana.txt.
    const std::string good = temp.write("Bananas.savedSearch", SmartFolder::data(byName).toStdString());
    pane().open(FileURL::fromPath(good));
    launched.settle();
    ASSERT_EQ(pane().location.kind(), Location::Kind::saved);
    EXPECT_EQ(pane().window()->title(), QStringLiteral("Bananas"));
    ASSERT_EQ(pane().items.size(), 1u);
    EXPECT_EQ(pane().items[0].url.lastPathComponent(), "banana.txt");

    const std::string broken = temp.write("Broken.savedSearch", "not a list");
    pane().open(FileURL::fromPath(broken));
    launched.settle();
    // One sheet in all, so opening the good file before raised none.
    ASSERT_EQ(launched.sheets.presented().size(), 1u);
    EXPECT_EQ(launched.sheets.presented()[0].alert.messageText, QStringLiteral("This saved search can't be opened"));
    EXPECT_EQ(launched.sheets.presented()[0].alert.informativeText, QStringLiteral("The file is not a saved search."));
    // Still the location of the first file: the broken one raises its alert without moving the
    // pane.
    EXPECT_EQ(pane().location.kind(), Location::Kind::saved);
}

TEST_F(PaneSearchField, ANameThatIsNotUtf8IsFoundAndOpensByItsBytes)
{
    // The byte 0xE9 followed by a space is not valid UTF-8, so a path converted to a QString and
    // back would no longer name this file. The checks below compare the bytes written here with
    // those found and those handed to the opener.
    const std::string odd = temp.write("Fruit/caf\xe9 report.txt", "");
    pane().runSearch({QStringLiteral("caf"), SearchQuery::Criterion::name(), SearchQuery::Scope::folder(FileURL::fromPath(folder, true))}, true);
    launched.settle();
    ASSERT_EQ(pane().items.size(), 1u);
    EXPECT_EQ(pane().items[0].url.path(), odd);
    pane().open(pane().items[0]);
    launched.settle();
    ASSERT_EQ(launched.workspace.opened.size(), 1u);
    EXPECT_EQ(launched.workspace.opened[0].path(), odd);
}

TEST_F(PaneSearchField, RecentsFromTheRecentlyUsedList)
{
    test::TempDir inHome(QDir::homePath().toStdString());
    const std::string older = inHome.write("older.txt", "x");
    const std::string newer = inHome.write("newer.png", "x");
    QFile list(QString::fromStdString(RecentlyUsed::defaultPath()));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The older file comes first in the list, so the order expected below has to come from the
    // visited times and not from the order of the bookmarks.
    list.write(QByteArray("<?xml version=\"1.0\"?><xbel version=\"1.0\">")
        + "<bookmark href=\"file://" + QByteArray::fromStdString(older) + "\" visited=\"2024-01-01T00:00:00Z\"/>"
        + "<bookmark href=\"file://" + QByteArray::fromStdString(newer) + "\" visited=\"2024-02-01T00:00:00Z\"/></xbel>");
    // Closing writes out what is still buffered, so the pane reads a complete list.
    list.close();
    pane().showRecents();
    launched.settle();
    ASSERT_EQ(pane().items.size(), 2u);
    EXPECT_EQ(pane().items[0].url.path(), newer);
    EXPECT_EQ(pane().items[1].url.path(), older);
    EXPECT_TRUE(pane().items[0].lastUsedDate);
}

} // namespace
} // namespace qs
