// Whatever takes the keys for a moment (the typed path, the search field and its suggestions, a
// rename, a sheet, a crumb's menu) gives them back to the file view when it ends, in each of the
// four views: the next key moves the selection there, and never reaches the sidebar (where End
// would open the last tag) or the toolbar.
#include "app/BrowserWindowController.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "search/SearchSuggestionsPanel.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/PathBarCrumbs.h"
#include "views/PathField.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

namespace user = test::user;
using test::frameOf;

class KeysAfterFieldsTest : public ::testing::Test {
protected:
    KeysAfterFieldsTest()
    {
        for (const char* path : {"a/apple.txt", "a/avocado.txt", "b/banana.txt", "b/blueberry.txt", "b/cherry.txt"})
            temp.write(path, "fruit");
        launched = std::make_unique<test::LaunchedPane>(temp / "a");
        frame = frameOf(pane());
        frame->resize(1000, 700);
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
    }

    BrowserWindowController& pane() { return launched->pane(); }

    struct Mode {
        const char* name;
        ViewMode mode;
        Qt::Key key;
    };
    static constexpr Mode modes[] = {
        {"icons", ViewMode::icons, Qt::Key_1},
        {"list", ViewMode::list, Qt::Key_2},
        {"columns", ViewMode::columns, Qt::Key_3},
        {"gallery", ViewMode::gallery, Qt::Key_4},
    };

    // Shows a folder in the view of that mode, chosen with its key, and clicks its first item
    // where it is painted: the file view holds the keys.
    void showIn(const Mode& mode, const char* folder = "a")
    {
        launched->show(temp / folder);
        user::key(mode.key, Qt::ControlModifier, frame);
        launched->settle();
        ASSERT_EQ(pane().viewMode, mode.mode);
        const QString first = QString::fromStdString(pane().items.front().url.lastPathComponent());
        QAbstractItemView* view = test::shownFileView(pane(), first);
        ASSERT_NE(view, nullptr);
        user::clickRow(view, test::indexNamed(view, first, &pane()));
        launched->settle();
        ASSERT_TRUE(fileViewHasKeys());
    }

    bool fileViewHasKeys()
    {
        const QWidget* focus = QApplication::focusWidget();
        const QWidget* view = pane().currentFileView();
        return focus && view && (focus == view || view->isAncestorOf(focus));
    }

    static std::string focusName()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? std::string(focus->metaObject()->className()) + "/" + focus->objectName().toStdString() : "nothing";
    }

    // The keys are in the file view: a key there moves the selection in the shown folder, and
    // the pane stays where it is. With nothing selected yet (after a navigation) Down selects
    // the first item, and otherwise End selects the last.
    void expectKeysInFileView(const std::string& folder, const std::string& first, const std::string& last,
        int line = __builtin_LINE())
    {
        SCOPED_TRACE(testing::Message() << "from line " << line);
        EXPECT_TRUE(fileViewHasKeys()) << "the keys are in " << focusName();
        const Location shown = pane().location;
        const bool noneSelected = pane().selectedURLs().empty();
        user::key(noneSelected ? Qt::Key_Down : Qt::Key_End);
        launched->settle();
        EXPECT_EQ(pane().location, shown) << "the key went elsewhere";
        EXPECT_EQ(pane().directory.path(), folder);
        const std::vector<FileURL> selected = pane().selectedURLs();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected.front().lastPathComponent(), noneSelected ? first : last);
    }

    // The suggestion rows under the search field, where they are painted.
    QAbstractItemView* suggestionRows() { return frame->findChild<HoverTableView*>(); }

    // Sheets as the desktop shows them, real dialogs over the window, for as long as it lives.
    struct RealSheets {
        RealSheets() { SheetPresenter::install(nullptr); }
        ~RealSheets() { SheetPresenter::install(previous); }
        SheetPresenter* previous = &SheetPresenter::shared();
    };
    // The sheet showing now, with the keys.
    static QDialog* shownSheet()
    {
        QDialog* sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }, 5000))
            return nullptr;
        sheet->activateWindow();
        return QTest::qWaitForWindowActive(sheet) ? sheet : nullptr;
    }
    void waitForTheSheetToGo()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, 5000));
        launched->settle();
    }

    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
    QWidget* frame = nullptr;
};

TEST_F(KeysAfterFieldsTest, ThePathFieldGivesTheKeysToTheFileViewWhenItEnds)
{
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        showIn(mode);

        // Ctrl+L, a folder typed over the whole path, Return.
        user::key(Qt::Key_L, Qt::ControlModifier, frame);
        ASSERT_FALSE(pane().pathField->isHidden());
        ASSERT_TRUE(pane().pathField->hasFocus());
        user::type(QString::fromStdString(temp / "b"));
        user::key(Qt::Key_Return);
        launched->settle();
        ASSERT_TRUE(pane().pathField->isHidden());
        expectKeysInFileView(temp / "b", "banana.txt", "cherry.txt");

        // Escape.
        user::key(Qt::Key_Home);
        user::key(Qt::Key_L, Qt::ControlModifier, frame);
        ASSERT_TRUE(pane().pathField->hasFocus());
        user::key(Qt::Key_Escape);
        launched->settle();
        ASSERT_TRUE(pane().pathField->isHidden());
        expectKeysInFileView(temp / "b", "banana.txt", "cherry.txt");
    }
}

TEST_F(KeysAfterFieldsTest, TheSearchFieldAndItsSuggestionsGiveTheKeysToTheFileView)
{
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        showIn(mode, "b");
        QLineEdit* field = pane().searchFieldRef;

        // Return on a filter: the rows it leaves take the keys.
        user::key(Qt::Key_F, Qt::ControlModifier, frame);
        ASSERT_TRUE(field->hasFocus());
        user::type(QStringLiteral("b"));
        user::key(Qt::Key_Return);
        launched->settle();
        EXPECT_EQ(pane().items.size(), 2u);
        expectKeysInFileView(temp / "b", "banana.txt", "blueberry.txt");

        // The first Escape closes the suggestions, the second leaves the field.
        user::key(Qt::Key_F, Qt::ControlModifier, frame);
        user::type(QStringLiteral("an"));
        launched->settle();
        ASSERT_TRUE(pane().searchSuggestions.isVisible());
        user::key(Qt::Key_Escape);
        EXPECT_FALSE(pane().searchSuggestions.isVisible());
        EXPECT_TRUE(field->hasFocus());
        user::key(Qt::Key_Escape);
        launched->settle();
        expectKeysInFileView(temp / "b", "banana.txt", "banana.txt");

        // A suggestion chosen with the keys, then one clicked: Escape then gives the keys to
        // their results.
        const struct {
            const char* how;
            QString term;
            const char* found;
        } choices[] = {{"keys", QStringLiteral("berry"), "blueberry.txt"}, {"click", QStringLiteral("cherry"), "cherry.txt"}};
        for (const auto& choice : choices) {
            SCOPED_TRACE(choice.how);
            user::key(Qt::Key_F, Qt::ControlModifier, frame);
            user::type(choice.term);
            launched->settle();
            ASSERT_TRUE(pane().searchSuggestions.isVisible());
            // The first suggestion: the name, in the shown folder.
            if (QString(choice.how) == QLatin1String("keys")) {
                user::key(Qt::Key_Down);
                user::key(Qt::Key_Return);
            } else {
                QAbstractItemView* rows = suggestionRows();
                ASSERT_NE(rows, nullptr);
                user::clickRow(rows, rows->model()->index(1, 0));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { launched->settle(); return pane().location.kind() == Location::Kind::search && !pane().gathering; }, 10000));
            ASSERT_EQ(pane().items.size(), 1u);
            // The field keeps the keys, to filter the results by name, until Escape.
            EXPECT_TRUE(field->hasFocus()) << "the keys are in " << focusName();
            user::key(Qt::Key_Escape);
            launched->settle();
            expectKeysInFileView(temp / "b", choice.found, choice.found);
        }
    }
}

TEST_F(KeysAfterFieldsTest, ARenameASheetAndACrumbMenuGiveTheKeysBackToTheFileView)
{
    const RealSheets sheets;
    int renamed = 0;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        showIn(mode);

        // Return renames the item clicked, in place in the list and in a sheet elsewhere; the
        // new name sorts last.
        const std::string name = "z" + std::to_string(++renamed) + ".txt";
        user::key(Qt::Key_Return, {}, frame);
        launched->settle();
        QDialog* sheet = mode.mode == ViewMode::list ? nullptr : shownSheet();
        ASSERT_TRUE(mode.mode == ViewMode::list || sheet);
        ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
        user::key(Qt::Key_A, Qt::ControlModifier);
        user::type(QString::fromStdString(name));
        user::key(Qt::Key_Return);
        if (sheet)
            waitForTheSheetToGo();
        ASSERT_TRUE(QTest::qWaitFor([&] { launched->settle(); return std::filesystem::exists(temp / ("a/" + name)); }, 10000));
        expectKeysInFileView(temp / "a", pane().items.front().url.lastPathComponent(), name);

        // Escape from a rename.
        user::key(Qt::Key_Home);
        user::key(Qt::Key_Return, {}, frame);
        launched->settle();
        if (mode.mode != ViewMode::list)
            ASSERT_NE(shownSheet(), nullptr);
        user::key(Qt::Key_Escape);
        if (mode.mode != ViewMode::list)
            waitForTheSheetToGo();
        launched->settle();
        expectKeysInFileView(temp / "a", pane().items.front().url.lastPathComponent(), name);

        // Go to Folder: the folder typed in the sheet takes the keys.
        user::key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, frame);
        ASSERT_NE(shownSheet(), nullptr);
        user::type(QString::fromStdString(temp / "b"));
        user::key(Qt::Key_Return);
        waitForTheSheetToGo();
        expectKeysInFileView(temp / "b", "banana.txt", "cherry.txt");

        // A crumb's menu, closed with Escape or left through one of its rows.
        for (const char* row : {"", "Copy \"b\" as Pathname"}) {
            SCOPED_TRACE(row);
            user::key(Qt::Key_Home);
            PathCrumbButton* crumb = pane().pathBar->findChildren<PathCrumbButton*>().back();
            user::rightClick(crumb, crumb->rect().center());
            QMenu* menu = user::openMenu();
            ASSERT_NE(menu, nullptr);
            if (*row)
                ASSERT_TRUE(user::chooseMenuRow(menu, QString::fromUtf8(row)));
            else
                user::key(Qt::Key_Escape);
            launched->settle();
            expectKeysInFileView(temp / "b", "banana.txt", "cherry.txt");
        }
    }
}

} // namespace
} // namespace qs
