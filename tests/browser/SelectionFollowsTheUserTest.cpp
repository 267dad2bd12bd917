// The pane's one selection, its current item and its Shift anchor, followed through every way
// the shown items change or the pane arrives at a folder, in the four views: a re-sort, a
// filter typed, a switch of view, a change on disk, Back and Forward, Go to Folder, Enclosing
// Folder. All of it is driven as a user does: clicks where the items are painted, keys typed
// into the focused window, header clicks and menu rows.
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/time.h>

namespace qs {
namespace {

// How the shown items change under a selection, or how the pane comes to its folder.
enum class Arrival {
    headerClick, // the list's "Date Modified" header
    filterTyped, // Ctrl+F, then "f"
    viewSwitch, // to another view and back, the view having its own earlier click
    diskChange, // a file made in the folder
    backAndForward, // to a folder and back, then Back and Forward again
    goToFolder, // File ▸ Go to Folder…
    enclosingFolder, // Ctrl+Up from a folder inside
};

const char* nameOf(Arrival arrival)
{
    switch (arrival) {
    case Arrival::headerClick: return "header click";
    case Arrival::filterTyped: return "filter typed";
    case Arrival::viewSwitch: return "view switch";
    case Arrival::diskChange: return "disk change";
    case Arrival::backAndForward: return "Back and Forward";
    case Arrival::goToFolder: return "Go to Folder";
    case Arrival::enclosingFolder: return "enclosing folder";
    }
    return "";
}

struct View {
    const char* keys; // the shortcut that shows it
    ViewMode mode;
    Qt::Key next; // the arrow that steps to the next item
};

const View views[] = {
    {"Ctrl+1", ViewMode::icons, Qt::Key_Right},
    {"Ctrl+2", ViewMode::list, Qt::Key_Down},
    {"Ctrl+3", ViewMode::columns, Qt::Key_Down},
    {"Ctrl+4", ViewMode::gallery, Qt::Key_Right},
};

class SelectionFollowsTheUserTest : public ::testing::Test {
protected:
    // Launches the application afresh over a folder of its own: ten files whose dates are in
    // another order than their names, and a file and a folder the filter "f" leaves out.
    void launch(bool pinned)
    {
        guest = nullptr;
        launched.reset();
        temp = std::make_unique<test::TempDir>();
        const int dateRank[] = {3, 7, 1, 9, 0, 5, 8, 2, 6, 4};
        for (int i = 0; i < 10; ++i) {
            const std::string file = temp->write("work/f" + std::to_string(i) + ".txt", "text");
            const timeval times[2] = {{1600000000 + 3600 * dateRank[i], 0}, {1600000000 + 3600 * dateRank[i], 0}};
            ASSERT_EQ(::utimes(file.c_str(), times), 0);
        }
        temp->write("work/a-notes.md", "notes");
        temp->write("work/sub/inner.txt", "inner");
        temp->mkdir("elsewhere");
        work = *temp / "work";
        launchAt();
        if (pinned) {
            BrowserWindowController& host = launched->pane();
            guest = &launched->delegate->openBrowser(FileURL::fromPath(work, true), AppDelegate::Placement::tab, &host);
            settle();
            host.pin(*guest, true);
            settle();
            guest->window()->makeFirstResponder(guest->currentFileView());
            settle();
        }
    }

    void launchAt()
    {
        launched = std::make_unique<test::LaunchedPane>(work);
        TabGroup* group = frame();
        group->resize(1100, 700);
        group->show();
        group->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        pane().window()->makeFirstResponder(pane().currentFileView());
        settle();
    }
    // The pane under test: the launched one, or the guest pinned beside it.
    BrowserWindowController& pane() { return guest ? *guest : launched->pane(); }
    TabGroup* frame() { return launched->pane().window()->tabGroup(); }
    void settle() { launched->settle(); }

    void type(const char* keys)
    {
        const QKeySequence sequence(QString::fromLatin1(keys));
        test::user::key(sequence[0].key(), sequence[0].keyboardModifiers(), frame());
        settle();
    }

    int numberOf(const std::string& name)
    {
        for (size_t i = 0; i < pane().items.size(); ++i)
            if (pane().items[i].url.lastPathComponent() == name)
                return int(i);
        return -1;
    }
    std::string nameAt(int number) { return pane().items[size_t(number)].url.lastPathComponent(); }

    // The viewport showing the items of the current view and the centre of an item in it.
    std::pair<QWidget*, QPoint> placeOf(const std::string& name)
    {
        const int number = numberOf(name);
        EXPECT_GE(number, 0) << name;
        switch (pane().viewMode) {
        case ViewMode::list: {
            FileTableView& table = *pane().table;
            return {table.viewport(), table.rectOfRow(pane().listRow(pane().items[size_t(number)].url)).center()};
        }
        case ViewMode::icons:
        case ViewMode::gallery: {
            CollectionView* view = pane().viewMode == ViewMode::icons ? static_cast<CollectionView*>(pane().iconCollectionView)
                                                                      : static_cast<CollectionView*>(pane().galleryFilmstrip);
            view->scrollToItem(number);
            return {view->viewport(), view->frameForItem(number).center()};
        }
        case ViewMode::columns:
            break;
        }
        QListView* column = pane().columnBrowser->columnView(0);
        column->scrollTo(column->model()->index(number, 0));
        return {column->viewport(), column->visualRect(column->model()->index(number, 0)).center()};
    }
    void click(const std::string& name, Qt::KeyboardModifiers modifiers = {})
    {
        const auto [viewport, point] = placeOf(name);
        ASSERT_TRUE(viewport->rect().contains(point)) << name << " is not in sight";
        test::user::click(viewport, point, Qt::LeftButton, modifiers);
        settle();
    }

    std::vector<std::string> selectedNames()
    {
        std::vector<std::string> names;
        for (const FileURL& url : pane().selectedURLs())
            names.push_back(url.lastPathComponent());
        return names;
    }
    // The shown items from one to another, in display order.
    std::vector<std::string> shownFrom(int first, int last)
    {
        std::vector<std::string> names;
        for (int number = std::min(first, last); number <= std::max(first, last); ++number)
            names.push_back(nameAt(number));
        return names;
    }

    void waitFor(const std::function<bool()>& done)
    {
        for (int round = 0; round < 100 && !done(); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            settle();
        }
        ASSERT_TRUE(done());
    }

    // Brings the keys back to the file view from the search field, as Tab does.
    void tabToTheFiles()
    {
        for (int presses = 0; presses < 12 && !viewHasTheKeys(); ++presses)
            test::user::key(Qt::Key_Tab, {}, frame());
        ASSERT_TRUE(viewHasTheKeys());
    }
    bool viewHasTheKeys()
    {
        QWidget* focused = QApplication::focusWidget();
        QWidget* view = pane().currentFileView();
        return focused && (focused == view || view->isAncestorOf(focused));
    }

    // The selection being f3.txt, the shown items change or the pane arrives at its folder as
    // the arrival does, in the view shown.
    void arrive(Arrival arrival, const View& view)
    {
        switch (arrival) {
        case Arrival::headerClick: {
            QHeaderView* header = pane().table->header();
            const int column = pane().table->columnIndex(QStringLiteral("date"));
            ASSERT_GE(column, 0);
            const QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
            test::user::click(header->viewport(), point);
            settle();
            ASSERT_EQ(pane().sortKey, int(FileSortKey::date));
            break;
        }
        case Arrival::filterTyped:
            type("Ctrl+F");
            test::user::type(QStringLiteral("f"), frame());
            settle();
            ASSERT_EQ(numberOf("a-notes.md"), -1) << "the filter shows the f files alone";
            tabToTheFiles();
            break;
        case Arrival::viewSwitch: {
            // The view had a click of its own before: the anchor it left is not the pane's.
            const char* other = view.mode == ViewMode::list ? "Ctrl+3" : "Ctrl+2";
            click("f1.txt");
            type(other);
            click("f3.txt");
            type(view.keys);
            break;
        }
        case Arrival::diskChange:
            temp->write("work/e-new.txt", "new");
            waitFor([&] { return numberOf("e-new.txt") >= 0; });
            break;
        case Arrival::backAndForward:
            pane().navigate(FileURL::fromPath(*temp / "elsewhere", true), true);
            settle();
            type("Ctrl+[");
            type("Ctrl+]");
            type("Ctrl+[");
            break;
        case Arrival::goToFolder: {
            type("Ctrl+Shift+G");
            auto* field = qobject_cast<QLineEdit*>(launched->sheets.presented().back().alert.accessory.data());
            ASSERT_TRUE(field);
            field->setText(QString::fromStdString(*temp / "elsewhere"));
            ASSERT_TRUE(launched->sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(QStringLiteral("Go"))));
            settle();
            type("Ctrl+Shift+G");
            field = qobject_cast<QLineEdit*>(launched->sheets.presented().back().alert.accessory.data());
            ASSERT_TRUE(field);
            field->setText(QString::fromStdString(work));
            ASSERT_TRUE(launched->sheets.respond(pane().window(), FakeSheetPresenter::Answer::button(QStringLiteral("Go"))));
            settle();
            break;
        }
        case Arrival::enclosingFolder:
            pane().navigate(FileURL::fromPath(work + "/sub", true), true);
            settle();
            type("Ctrl+Up");
            break;
        }
        waitFor([&] { return pane().directory.path() == work && !pane().isReadingFolder(); });
        // The user's next click comes after the window has laid out what arrived.
        settle();
    }

    bool keepsTheSelection(Arrival arrival)
    {
        return arrival != Arrival::backAndForward && arrival != Arrival::goToFolder && arrival != Arrival::enclosingFolder;
    }

    std::unique_ptr<test::TempDir> temp;
    std::string work;
    std::unique_ptr<test::LaunchedPane> launched;
    BrowserWindowController* guest = nullptr;
};

// A re-sort, a filter, a switch of view and a change on disk keep the selected item selected,
// and the arrow keys and Shift-clicks continue from it; arriving at the folder by Back and
// Forward, Go to Folder or Ctrl+Up selects nothing, and the arrow selects the first item.
TEST_F(SelectionFollowsTheUserTest, TheSelectionAndTheKeysContinueAfterEveryArrivalInEveryView)
{
    for (const bool pinned : {false, true})
    for (const View& view : views)
        for (const Arrival arrival : {Arrival::headerClick, Arrival::filterTyped, Arrival::viewSwitch,
                 Arrival::diskChange, Arrival::backAndForward, Arrival::goToFolder, Arrival::enclosingFolder}) {
            // A header is clicked in the list alone.
            if (arrival == Arrival::headerClick && view.mode != ViewMode::list)
                continue;
            SCOPED_TRACE(std::string(pinned ? "pinned guest, " : "") + view.keys + ", " + nameOf(arrival));
            for (const bool byKey : {true, false}) {
                SCOPED_TRACE(byKey ? "the arrow" : "a Shift-click");
                launch(pinned);
                type(view.keys);
                ASSERT_EQ(pane().viewMode, view.mode);
                click("f3.txt");
                ASSERT_EQ(selectedNames(), std::vector<std::string> {"f3.txt"});

                // A case whose arrival failed says so and leaves the others to run.
                const int failures = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
                arrive(arrival, view);
                if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failures)
                    continue;
                ASSERT_EQ(pane().viewMode, view.mode);
                if (!keepsTheSelection(arrival)) {
                    EXPECT_TRUE(selectedNames().empty());
                    if (byKey) {
                        test::user::key(Qt::Key_Down, {}, frame());
                        settle();
                        EXPECT_EQ(selectedNames(), std::vector<std::string> {nameAt(0)});
                    }
                    continue;
                }
                EXPECT_EQ(selectedNames(), std::vector<std::string> {"f3.txt"});
                const int at = numberOf("f3.txt");
                if (byKey) {
                    test::user::key(view.next, {}, frame());
                    settle();
                    EXPECT_EQ(selectedNames(), std::vector<std::string> {nameAt(std::min(at + 1, int(pane().items.size()) - 1))});
                } else {
                    const int to = at + 2 < int(pane().items.size()) ? at + 2 : at - 2;
                    click(nameAt(to), Qt::ShiftModifier);
                    EXPECT_EQ(selectedNames(), shownFrom(at, to));
                }
            }
        }
}

} // namespace
} // namespace qs
