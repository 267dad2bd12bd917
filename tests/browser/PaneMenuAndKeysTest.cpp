/*
 * Launches a pane on a small folder tree and checks where menu items and key presses end up: in
 * the menu table, the key map, the focused field or the key window's pane. The fixture supplies
 * the tree, the launch and helpers that focus a widget, record actions and look up menu rows; the
 * tests then press keys or trigger items and read the pane's state, the recorded sheets or the
 * opened addresses. The frame has to be active and a widget focused before keys are sent, and
 * settle() has to run before results of background work are read. A menu's aboutToShow signal is
 * emitted by hand before item states are read, as no menu is popped up.
 */
#include "app/AppIdentity.h"
#include "browser/MainMenuTable.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/DialogSheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "update/AppUpdateChecker.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace qs::paneMenuTest {

// A pane launched on Projects/{alpha/inner.txt, beta/, a.txt}, with its frame active so that
// keys travel as they do for the user: the monitors, then the menus' keys, then the focus.
class PaneMenuAndKeysTest : public ::testing::Test {
protected:
    // The update settings are a parameter so that a derived fixture can launch with others; they
    // are moved into the launch and not kept here.
    explicit PaneMenuAndKeysTest(UpdateSettings updates = UpdateSettings::installed())
    {
        // The tree is written before the launch, because the launch opens the pane on Projects.
        temp.write("Projects/alpha/inner.txt", "x");
        temp.mkdir("Projects/beta");
        temp.write("Projects/a.txt", "a");
        launched = std::make_unique<test::LaunchedPane>(projects(), std::move(updates));
        // As the program's start does it: the chain ends at the delegate, behind the application.
        launched->application.setDelegate(launched->delegate.get());
    }
    // The members are destroyed only after this body has run, so the application lets go of the
    // delegate's pointer while the delegate is still alive.
    ~PaneMenuAndKeysTest() override { launched->application.setDelegate(nullptr); }

    std::string projects() const { return temp / "Projects"; }
    BrowserWindowController& pane() { return launched->pane(); }

    // Activates the pane's frame and gives the widget the focus.
    void focus(QWidget* widget)
    {
        // The tab group is the top-level frame around the pane's window, so it is the one that can
        // become active for Qt.
        TabGroup* group = pane().window()->tabGroup();
        group->activateWindow();
        // A failed ASSERT leaves only this helper: the test is marked as failed, but its own body
        // carries on after the call.
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        // Both kinds of focus are set, the first responder of the pane's window and Qt's focus
        // widget. The check at the end shows that Qt really gave the focus, which it may not do
        // for a hidden or disabled widget.
        pane().window()->makeFirstResponder(widget);
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus());
    }

    // Records every call of the actions on the pane, with whether a menu item sent it.
    void record(const QStringList& actions)
    {
        // Each handler holds its own copy of the action's name and a pointer to the fixture, so it
        // may only be called while the test runs.
        for (const QString& action : actions)
            pane().setActionHandler(action, [this, action](QObject* sender) {
                // A menu row sends itself, a QAction, as the sender; for any other sender, null
                // included, the cast gives null. So New Folder is noted as "createNewFolder
                // (menu)" from the menu and as plain "createNewFolder" from the key map.
                calls.push_back(action + (qobject_cast<QAction*>(sender) ? QStringLiteral(" (menu)") : QString()));
            });
    }

    // Compares exact titles of the top-level menus only, so a submenu such as New File is not
    // found. The pointer is borrowed from the delegate, and null means that no title matched.
    QMenu* menuTitled(const QString& title) const
    {
        for (const auto& menu : launched->delegate->mainMenu)
            if (menu->title() == title)
                return menu.get();
        return nullptr;
    }

    // Looks at the menu's own rows and not into its submenus, and takes the first row with that
    // text. An unknown menu and an unknown row both give null.
    QAction* itemTitled(const QString& menuTitle, const QString& title) const
    {
        if (QMenu* menu = menuTitled(menuTitle))
            for (QAction* item : menu->actions())
                if (item->text() == title)
                    return item;
        return nullptr;
    }

    // Declared before launched and therefore destroyed after it, so the folders outlive the pane
    // that shows them.
    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
    // In the order of the calls. It keeps growing through a test, so a test with two phases clears
    // it in between.
    QStringList calls;
};

// Every item of the menu bar with its submenus, in order, by the menu it is in.
std::vector<std::pair<QString, QAction*>> allItems(const std::vector<std::unique_ptr<QMenu>>& bar)
{
    std::vector<std::pair<QString, QAction*>> items;
    // A std::function, because the lambda has to call itself for submenus. Each level adds its
    // item's text to the path, so Text File is reported under "File › New File".
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
        for (QAction* item : menu->actions()) {
            // An item is added before the rows of its submenu. The table of expected rows depends
            // on this order: New File comes first and its six rows follow at once.
            items.emplace_back(path, item);
            if (item->menu())
                walk(item->menu(), path + QStringLiteral(" › ") + item->text());
        }
    };
    for (const auto& menu : bar)
        walk(menu.get(), menu->title());
    return items;
}

TEST_F(PaneMenuAndKeysTest, TheMenuBarHasEveryRowOfTheSixMenus)
{
    // One expected item. A tag of -1 stands for an item without data, and delegate tells whether
    // the item is bound to the delegate or has no target of its own.
    struct Row {
        const char* menu;
        const char* title; // "-" for a separator
        const char* action;
        const char* keys; // the shown key first, then the same chord as a US keyboard sends it
        bool delegate;
        int tag;
    };
    // Row i is compared with item i, so a new menu item needs its row at the same position here,
    // and the rows of a submenu go directly below their parent.
    const Row expected[] = {
        {"Maplecot Quillery", "About Maplecot Quillery", "orderFrontStandardAboutPanel:", "", false, -1},
        {"Maplecot Quillery", "Check for Updates…", "checkForUpdates", "", true, -1},
        {"Maplecot Quillery", "Check for Updates Automatically", "toggleAutomaticUpdateChecks:", "", true, -1},
        {"Maplecot Quillery", "-", "", "", false, -1},
        {"Maplecot Quillery", "Settings…", "showSettings:", "Ctrl+,", true, -1},
        {"Maplecot Quillery", "-", "", "", false, -1},
        {"Maplecot Quillery", "Hide Maplecot Quillery", "hide:", "Ctrl+H", false, -1},
        {"Maplecot Quillery", "Show All", "unhideAllApplications:", "", false, -1},
        {"Maplecot Quillery", "-", "", "", false, -1},
        {"Maplecot Quillery", "Quit Maplecot Quillery", "terminate:", "Ctrl+Q", false, -1},
        {"File", "New Window", "newWindow:", "Ctrl+N", true, -1},
        {"File", "New Tab", "newTab:", "Ctrl+T", true, -1},
        {"File", "-", "", "", false, -1},
        {"File", "New Folder", "createNewFolder", "Ctrl+Shift+N", false, -1},
        {"File", "New File", "", "", false, -1},
        {"File › New File", "Text File", "createNewFile:", "", false, 0},
        {"File › New File", "Markdown Document", "createNewFile:", "", false, 1},
        {"File › New File", "JSON File", "createNewFile:", "", false, 2},
        {"File › New File", "HTML Page", "createNewFile:", "", false, 3},
        {"File › New File", "Shell Script", "createNewFile:", "", false, 4},
        {"File › New File", "Empty File", "createNewFile:", "", false, 5},
        {"File", "-", "", "", false, -1},
        {"File", "Open", "openSelectedItem", "Ctrl+O", false, -1},
        {"File", "Duplicate", "duplicateSelection", "Ctrl+D", false, -1},
        {"File", "Refresh", "refresh", "Ctrl+R", false, -1},
        {"File", "Get Info", "getInfo", "Ctrl+I", false, -1},
        {"File", "Rename", "renameSelection", "Return", false, -1},
        {"File", "Rename Multiple Items…", "showBatchRename", "", false, -1},
        {"File", "Connect to Server…", "showConnectToServer", "Ctrl+K", false, -1},
        {"File", "Go to Folder…", "showGoToFolder", "Ctrl+Shift+G", false, -1},
        {"File", "Search…", "focusSearchField", "Ctrl+F", false, -1},
        {"File", "Edit Path", "editPath", "Ctrl+L", false, -1},
        {"File", "Recents", "showRecents", "Ctrl+Shift+F", false, -1},
        {"File", "Save Search as Smart Folder…", "saveCurrentSearch", "", false, -1},
        {"File", "-", "", "", false, -1},
        {"File", "Move to Trash", "moveSelectionToTrash", "Ctrl+Backspace", false, -1},
        {"File", "Put Back", "putBackSelection", "", false, -1},
        {"File", "Empty Trash…", "emptyTrash", "Ctrl+Shift+Backspace", false, -1},
        {"Edit", "Undo", "performUndo", "Ctrl+Z", false, -1},
        {"Edit", "Redo", "performRedo", "Ctrl+Shift+Z", false, -1},
        {"Edit", "-", "", "", false, -1},
        {"Edit", "Cut", "cut:", "Ctrl+X", false, -1},
        {"Edit", "Copy", "copySelection", "Ctrl+C", false, -1},
        {"Edit", "Paste", "pasteCopy", "Ctrl+V", false, -1},
        {"Edit", "Move Item Here", "pasteMove", "Ctrl+Alt+V", false, -1},
        {"Edit", "Select All", "selectAllItems", "Ctrl+A", false, -1},
        {"Edit", "-", "", "", false, -1},
        {"Edit", "Cut Selected Files", "cut", "", false, -1},
        {"Edit", "Move Cut Files Here", "paste", "", false, -1},
        {"Edit", "Cancel File Cut", "cancelCut", "", false, -1},
        {"View", "as Icons", "viewModeMenuSelected:", "Ctrl+1", false, 0},
        {"View", "as List", "viewModeMenuSelected:", "Ctrl+2", false, 1},
        {"View", "as Columns", "viewModeMenuSelected:", "Ctrl+3", false, 2},
        {"View", "as Gallery", "viewModeMenuSelected:", "Ctrl+4", false, 3},
        {"View", "Icon Size", "", "", false, -1},
        {"View › Icon Size", "Small", "setIconSize:", "", false, 0},
        {"View › Icon Size", "Medium", "setIconSize:", "", false, 1},
        {"View › Icon Size", "Large", "setIconSize:", "", false, 2},
        {"View", "-", "", "", false, -1},
        {"View", "Show Hidden Files", "toggleShowHiddenFiles", "Ctrl+Shift+.; Ctrl+Shift+>", false, -1},
        {"View", "-", "", "", false, -1},
        {"View", "Show Preview", "togglePreviewPane", "Ctrl+Shift+P", false, -1},
        {"View", "Toggle Sidebar", "toggleSidebar", "Ctrl+B", false, -1},
        {"View", "Toggle Terminal", "toggleTerminal", "Ctrl+`", false, -1},
        {"View", "Toggle Claude && Codex", "toggleRightDock", "", false, -1}, // drawn with one "&"
        {"Window", "Close", "performClose:", "Ctrl+W", false, -1},
        {"Window", "Minimize", "performMiniaturize:", "Ctrl+M", false, -1},
        {"Window", "Zoom", "performZoom:", "", false, -1},
        {"Window", "-", "", "", false, -1},
        {"Window", "Enter Full Screen", "toggleFullScreen:", "F11", false, -1},
        {"Window", "-", "", "", false, -1},
        {"Window", "Pin Tab", "togglePinFromMenu:", "", false, -1},
        {"Window", "Close Pane", "closePaneFromMenu:", "", false, -1},
        {"Window", "-", "", "", false, -1},
        {"Window", "Bring All to Front", "arrangeInFront:", "", false, -1},
        {"Help", "Maplecot Quillery Help", "openHelp", "Ctrl+?; Ctrl+Shift+?", false, -1},
        {"Help", "Find Previous Versions…", "showReplacementRecovery", "", false, -1},
        {"Help", "-", "", "", false, -1},
        {"Help", "Export Diagnostics…", "exportDiagnostics", "", true, -1},
    };

    const auto& bar = launched->delegate->mainMenu;
    ASSERT_EQ(bar.size(), 6u);
    QStringList titles;
    for (const auto& menu : bar)
        titles << menu->title();
    EXPECT_EQ(titles, (QStringList {"Maplecot Quillery", "File", "Edit", "View", "Window", "Help"}));
    // The delegate's list alone would not show that the menus were handed on, so the windows' list
    // and the frame's visible bar are counted as well.
    EXPECT_EQ(launched->windows.mainMenu().size(), 6);
    EXPECT_EQ(pane().window()->tabGroup()->menuBar()->actions().size(), 6) << "the frame's bar shows the six menus";

    const auto items = allItems(bar);
    // Fatal on purpose: the loop uses an item's position as the index into expected and would read
    // past its end if there were more items than rows.
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        const Row& row = expected[i];
        const auto& [menu, item] = items[i];
        SCOPED_TRACE(QStringLiteral("%1 › %2").arg(row.menu, row.title).toStdString());
        EXPECT_EQ(menu.toStdString(), row.menu);
        // For a separator only its kind and its menu are compared; the remaining columns of such a
        // row are not looked at.
        if (std::string(row.title) == "-") {
            EXPECT_TRUE(item->isSeparator());
            continue;
        }
        EXPECT_EQ(item->text().toStdString(), row.title);
        EXPECT_EQ(ActionRouter::actionOf(item).toStdString(), row.action);
        // The shortcuts are joined in the item's own order, so Show Hidden Files has to give
        // "Ctrl+Shift+.; Ctrl+Shift+>". Swapping its two keys would fail here, because the first
        // one is the key shown in the menu.
        QStringList keys;
        for (const QKeySequence& key : item->shortcuts())
            keys << key.toString(QKeySequence::PortableText);
        EXPECT_EQ(keys.join(QStringLiteral("; ")).toStdString(), row.keys);
        Responder* target = launched->router.explicitTarget(item);
        // Null means that the item has no fixed target and its action is looked up along the
        // responder chain when it fires.
        EXPECT_EQ(target, row.delegate ? static_cast<Responder*>(launched->delegate.get()) : nullptr);
        // An item without data becomes -1. Reading it with toInt() alone would give 0, which is
        // also the real tag of Text File, as Icons and Small.
        EXPECT_EQ(item->data().isValid() ? item->data().toInt() : -1, row.tag);
    }
}

TEST_F(PaneMenuAndKeysTest, NoTwoItemsShareAKeyAndEachAnswersTheKeysAUSKeyboardSends)
{
    // Maps a key's portable text to the item that uses it. Each shortcut is entered by itself, so
    // an item with two keys claims both.
    std::map<QString, QString> owners;
    for (const auto& [menu, item] : allItems(launched->delegate->mainMenu)) {
        for (const QKeySequence& key : item->shortcuts()) {
            const QString text = key.toString(QKeySequence::PortableText);
            // The message is built only when the check fails, so owners[text] inside it does not
            // add an entry for a key that is still free.
            EXPECT_FALSE(owners.count(text)) << text.toStdString() << " is used by " << owners[text].toStdString()
                                             << " and " << item->text().toStdString();
            owners[text] = item->text();
        }
    }

    // The chords as a US keyboard reports them: Shift with a punctuation key reports the
    // shifted character.
    const std::pair<QKeyCombination, const char*> sent[] = {
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Greater, "Show Hidden Files"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Question, "Maplecot Quillery Help"},
        {Qt::CTRL | Qt::Key_QuoteLeft, "Toggle Terminal"},
        {Qt::CTRL | Qt::Key_Comma, "Settings…"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, "Redo"},
        {Qt::CTRL | Qt::ALT | Qt::Key_V, "Move Item Here"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace, "Empty Trash…"},
        {Qt::CTRL | Qt::Key_Backspace, "Move to Trash"},
        {QKeyCombination(Qt::Key_F11), "Enter Full Screen"},
        {QKeyCombination(Qt::Key_Return), "Rename"},
    };
    // Compares key sequences only. No key event is sent, so commands such as Empty Trash… are not
    // run.
    for (const auto& [combination, title] : sent) {
        SCOPED_TRACE(title);
        const QKeySequence pressed(combination);
        // Stays empty when no item answers, and the comparison with the title then fails. A second
        // match would overwrite the first, which is why the loop above checks first that no key is
        // used twice.
        QString matched;
        for (const auto& [menu, item] : allItems(launched->delegate->mainMenu))
            for (const QKeySequence& key : item->shortcuts())
                if (key.matches(pressed) == QKeySequence::ExactMatch)
                    matched = item->text();
        EXPECT_EQ(matched.toStdString(), title);
    }
}

TEST_F(PaneMenuAndKeysTest, ShiftedKeysFireTheirItemsThroughTheMenuBar)
{
    // The focus goes to the sidebar because the list's key map would see the keys before the menus
    // do.
    focus(pane().sidebarOutline);
    // Read instead of assumed, so the test holds for either stored start value and checks only
    // that the key flipped it.
    const bool hidden = pane().showHiddenFiles;
    QTest::keyClick(pane().sidebarOutline, Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier);
    // The switch makes the pane enter its folder again, so that is allowed to finish before the
    // next key.
    launched->settle();
    EXPECT_NE(pane().showHiddenFiles, hidden);

    QTest::keyClick(pane().sidebarOutline, Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
    // Compares the whole list: one key press has to open one address, and the earlier key must not
    // have opened anything.
    EXPECT_EQ(launched->workspace.openedAddresses, std::vector<QString> {AppIdentity::helpAddress});
}

TEST_F(PaneMenuAndKeysTest, TheKeyMapWinsOverTheMenusInTheListAndLeavesTheSidebarToThem)
{
    record({"paste", "pasteCopy", "createNewFolder"});
    focus(pane().table);
    // The cut list decides what Ctrl+V means in the list: with a.txt in it the key map sends
    // paste, and once it is empty pasteCopy. The menu's own Ctrl+V is pasteCopy in both cases, so
    // the first press already tells the two apart.
    pane().cutItems = {FileURL::fromPath(temp / "Projects/a.txt", false)};
    QTest::keyClick(pane().table, Qt::Key_V, Qt::ControlModifier);
    pane().cutItems.clear();
    QTest::keyClick(pane().table, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(pane().table, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, (QStringList {"paste", "pasteCopy", "createNewFolder"})) << "the key map, not the menu";

    // Without this the three calls from the list would still be in front of the one from the
    // sidebar. The chord pressed next is the same as the last one above, and only the focus
    // differs.
    calls.clear();
    focus(pane().sidebarOutline);
    QTest::keyClick(pane().sidebarOutline, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, QStringList {"createNewFolder (menu)"}) << "from the sidebar the File menu's New Folder";
}

TEST_F(PaneMenuAndKeysTest, ACommandThatIsNotThereLeavesItsItemDisabledAndItsKeyPasses)
{
    // The pane answers Get Info; without its handler nothing in the chain does.
    pane().removeActionHandler(QStringLiteral("getInfo"));
    focus(pane().table);
    QAction* getInfo = itemTitled(QStringLiteral("File"), QStringLiteral("Get Info"));
    ASSERT_TRUE(getInfo);
    // Showing the menu is the moment when its items are enabled or disabled to match what the
    // chain can answer.
    emit menuTitled(QStringLiteral("File"))->aboutToShow();
    EXPECT_FALSE(getInfo->isEnabled());
    QTest::keyClick(pane().table, Qt::Key_I, Qt::ControlModifier);
    // Checked a second time because the key press, too, must not bring the item back while nothing
    // handles its action.
    EXPECT_FALSE(getInfo->isEnabled());
    // Refresh still has its handler. That it is enabled shows that the items are judged one by one
    // and the menu was not disabled as a whole.
    QAction* refresh = itemTitled(QStringLiteral("File"), QStringLiteral("Refresh"));
    EXPECT_TRUE(refresh->isEnabled());
}

TEST_F(PaneMenuAndKeysTest, ReturnAndEscapeInTheSearchFieldReachTheField)
{
    // Return is the shortcut of File > Rename, so a recorded call would mean that the menu took
    // the key away from the field.
    record({"renameSelection"});
    QLineEdit* search = pane().searchFieldRef;
    ASSERT_TRUE(search);
    focus(search);
    // Something has to be in the cut list, or the check that Escape leaves it alone would pass
    // without proving anything.
    pane().cutItems = {FileURL::fromPath(temp / "Projects/a.txt", false)};
    QStringList reached;
    // Installed on the field, it sees each key press that gets there before the field handles it.
    // Returning false lets the event through, so the typed letters still reach the filter.
    struct Recorder : QObject {
        QStringList* keys;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                keys->append(QKeySequence(static_cast<QKeyEvent*>(event)->key()).toString());
            return false;
        }
    } recorder;
    recorder.keys = &reached;
    search->installEventFilter(&recorder);
    QTest::keyClicks(search, QStringLiteral("al"));
    QTest::keyClick(search, Qt::Key_Return);
    QTest::keyClick(search, Qt::Key_Escape);
    // Taken out before the checks, so that the list of keys holds just what was sent above.
    search->removeEventFilter(&recorder);
    // Letters are noted by key code, which has no case, so the typed "al" shows up as "A" and "L".
    EXPECT_EQ(reached, (QStringList {"A", "L", "Return", "Esc"}));
    EXPECT_TRUE(calls.isEmpty()) << "Return never renames from the search field";
    EXPECT_EQ(pane().cutItems.size(), 1u) << "Escape in the field keeps the cut list";
    // The filter still holds the typed text at the end, so Escape has not emptied it either.
    EXPECT_EQ(pane().filterText, QStringLiteral("al"));
}

TEST_F(PaneMenuAndKeysTest, ControlUpGoesUpAndEscapeEmptiesTheCutList)
{
    // Starts one level down, so that going up leads from Projects/alpha to Projects, a folder of
    // the fixture.
    launched->show(projects() + "/alpha");
    focus(pane().table);
    // Arrow keys can arrive with the keypad modifier set, as Qt reports them on macOS, and the
    // chord has to be recognised with it.
    QTest::keyClick(pane().table, Qt::Key_Up, Qt::ControlModifier | Qt::KeypadModifier);
    launched->settle();
    EXPECT_EQ(pane().directory, FileURL::fromPath(projects(), true));

    pane().cutItems = {FileURL::fromPath(temp / "Projects/a.txt", false)};
    // Only the flag is set and no operation is started. Escape is then pressed twice with the same
    // cut list, and busy is the only difference between the two results.
    pane().busy = true;
    QTest::keyClick(pane().table, Qt::Key_Escape);
    EXPECT_EQ(pane().cutItems.size(), 1u) << "a running operation keeps the cut list";
    pane().busy = false;
    QTest::keyClick(pane().table, Qt::Key_Escape);
    EXPECT_TRUE(pane().cutItems.empty());
}

// The sheets a user confirms with Return, shown as dialogs: Return takes the default button
// however the sheet was opened, the Return that opened it included.
TEST_F(PaneMenuAndKeysTest, ReturnConfirmsASheetHoweverItWasOpened)
{
    DialogSheetPresenter dialogs;
    SheetPresenter::install(&dialogs);
    // Declared after dialogs and so destroyed before it: the launch's own presenter is installed
    // again while dialogs still exists, also when an ASSERT leaves the test early.
    struct Restore {
        test::LaunchedPane& launched;
        ~Restore() { SheetPresenter::install(&launched.sheets); }
    } restore {*launched};
    TabGroup* group = pane().window()->tabGroup();
    // Switches to the icons with Ctrl+1 and clicks the item by its position in the pane's items,
    // which are expected to be in the same order as the view's rows. Exactly one selected URL
    // shows that the name was found.
    const auto selectInIcons = [&](const char* name) {
        test::user::key(Qt::Key_1, Qt::ControlModifier, group);
        launched->settle();
        FileCollectionView* icons = pane().iconCollectionView;
        for (size_t i = 0; i < pane().items.size(); ++i)
            if (pane().items[i].url.lastPathComponent() == name)
                test::user::clickRow(icons, icons->model()->index(int(i), 0));
        ASSERT_EQ(pane().selectedURLs().size(), 1u);
    };
    const auto exists = [&](const char* name) { return std::filesystem::exists(projects() + "/" + name); };
    // The cases run in this order and build on one another: a.txt keeps its name, then becomes
    // b.txt, then c.txt. Moving a case would leave a later one without its file. Each open
    // function starts the sheet, typed goes into its field, and done is asked after the sheet has
    // closed.
    const struct {
        const char* what;
        std::function<void()> open;
        QString typed;
        std::function<bool()> done;
    } sheets[] = {
        // The Return that opened the sheet is not the one it waits for: the next one answers.
        {"Return in the icons opens the rename sheet, Return at once",
         [&] {
             selectInIcons("a.txt");
             test::user::key(Qt::Key_Return, {}, group);
         },
         QString(), [&] { return exists("a.txt"); }},
        {"Return in the icons opens the rename sheet, a name typed",
         [&] {
             selectInIcons("a.txt");
             test::user::key(Qt::Key_Return, {}, group);
         },
         QStringLiteral("b"), [&] { return exists("b.txt") && !exists("a.txt"); }},
        {"File > Rename opens it",
         [&] {
             selectInIcons("b.txt");
             ASSERT_TRUE(test::user::chooseMainMenuRow(group, {"File", "Rename"}));
         },
         QStringLiteral("c"), [&] { return exists("c.txt") && !exists("b.txt"); }},
        {"Ctrl+Shift+G opens Go to Folder",
         [&] { test::user::key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, group); },
         QString::fromStdString(projects() + "/alpha"),
         [&] { return pane().directory.path() == projects() + "/alpha"; }},
    };
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.what);
        // The current view is asked for in each round, because an earlier case may have switched
        // the pane to the icons.
        focus(pane().currentFileView());
        sheet.open();
        QDialog* dialog = dialogs.dialogFor(pane().window());
        ASSERT_TRUE(dialog);
        // The keys below name no target, so the dialog has to be active and its field focused for
        // them to arrive there.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_TRUE(field && field->hasFocus());
        // The rename field comes with the name before its extension selected.
        test::user::type(sheet.typed);
        // With nothing typed the proposed name stays, so the first case confirms a.txt as it is.
        // With "b" typed, only the selected "a" is replaced and the extension is kept.
        test::user::key(Qt::Key_Return);
        // The dialog may go away only after a few turns of the event loop, so its end is awaited
        // for up to five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.dialogFor(pane().window()); }, 5000)) << "the sheet closed";
        // The sheet closes before the rename or the navigation has to be finished, so the pane
        // settles before the result is read.
        launched->settle();
        EXPECT_TRUE(sheet.done()) << pane().directory.path();
    }
}

TEST_F(PaneMenuAndKeysTest, APaneWhoseWindowIsNotKeyIgnoresEveryKey)
{
    BrowserWindowController& first = pane();
    launched->delegate->openBrowser(FileURL::fromPath(projects(), true), AppDelegate::Placement::window);
    launched->settle();
    // The new window has to have taken the key status, or the refusals below would have another
    // cause.
    ASSERT_FALSE(first.window()->isKeyWindow());
    // Gives Escape something to empty, so that an Escape that was handled after all would show.
    first.cutItems = {FileURL::fromPath(temp / "Projects/a.txt", false)};
    for (const QKeyCombination combination : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_Up,
             QKeyCombination(Qt::Key_Return), Qt::CTRL | Qt::Key_A, QKeyCombination(Qt::Key_Space)}) {
        // The events are built by hand and given straight to the pane, since Qt would deliver real
        // key presses to the active window and not to this one.
        const QKeyEvent event(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        // False means that the pane did not use the key.
        EXPECT_FALSE(first.handleKeyDown(event));
    }
    EXPECT_EQ(first.cutItems.size(), 1u);
}

TEST_F(PaneMenuAndKeysTest, AChainItemReachesTheKeyWindowsPane)
{
    BrowserWindowController& first = pane();
    BrowserWindowController& second
        = launched->delegate->openBrowser(FileURL::fromPath(projects(), true), AppDelegate::Placement::window);
    launched->settle();
    ASSERT_TRUE(second.window()->isKeyWindow());
    // Both start values are kept, so the test can tell a change in the wrong pane from no change
    // at all.
    const bool firstSidebar = first.sidebarVisible, secondSidebar = second.sidebarVisible;
    QAction* toggle = itemTitled(QStringLiteral("View"), QStringLiteral("Toggle Sidebar"));
    ASSERT_TRUE(toggle);
    // Enabled states are brought up to date for the pane of the window that is key now, the second
    // one.
    emit menuTitled(QStringLiteral("View"))->aboutToShow();
    ASSERT_TRUE(toggle->isEnabled());
    // Toggle Sidebar has no target of its own, so triggering it sends the action along the chain
    // that starts at the key window.
    toggle->trigger();
    EXPECT_EQ(first.sidebarVisible, firstSidebar);
    EXPECT_NE(second.sidebarVisible, secondSidebar);
}

TEST_F(PaneMenuAndKeysTest, TheWindowMenuListsTheWindowsOnScreen)
{
    QMenu* windowMenu = menuTitled(QStringLiteral("Window"));
    ASSERT_TRUE(windowMenu);
    // The window entries are brought up to date when the menu is about to show, so each call sends
    // that signal before reading. The property tells window entries from the menu's fixed rows,
    // and a separator that carries it is skipped. A tick is added for a checked entry, so one
    // comparison covers names, order and the current window.
    auto listed = [&] {
        emit windowMenu->aboutToShow();
        QStringList titles;
        for (QAction* item : windowMenu->actions())
            if (item->property("qsWindowListItem").toBool() && !item->isSeparator())
                titles << item->text() + (item->isChecked() ? QStringLiteral(" ✓") : QString());
        return titles;
    };
    EXPECT_EQ(listed(), QStringList {"Projects ✓"});

    BrowserWindowController& second
        = launched->delegate->openBrowser(FileURL::fromPath(projects() + "/alpha", true), AppDelegate::Placement::window);
    launched->settle();
    // The new window is key, so the tick has moved to it while the order stays that of opening.
    EXPECT_EQ(listed(), (QStringList {"Projects", "alpha ✓"}));

    // Choosing an entry brings its window front.
    emit windowMenu->aboutToShow();
    for (QAction* item : windowMenu->actions())
        if (item->text() == QStringLiteral("Projects"))
            item->trigger();
    // The pane launched first is the one titled Projects, so choosing its entry has to make its
    // window key again.
    EXPECT_TRUE(pane().window()->isKeyWindow());

    second.window()->close();
    launched->settle();
    // The closed window must leave no entry behind, and the tick stays with the window that is
    // left.
    EXPECT_EQ(listed(), QStringList {"Projects ✓"});
}

TEST_F(PaneMenuAndKeysTest, HelpOpensTheWebPageOrSaysWhereItIs)
{
    pane().openHelp();
    EXPECT_EQ(launched->workspace.openedAddresses, std::vector<QString> {AppIdentity::helpAddress});
    EXPECT_TRUE(AppIdentity::helpAddress.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(AppIdentity::helpAddress.endsWith(QStringLiteral("/quillery/")));
    // When the page opens, no sheet may be shown as well.
    EXPECT_TRUE(launched->sheets.presented().empty());

    // Makes the next start of a program fail with "no such file", so the help page cannot be
    // opened and the pane has to give the address in a sheet.
    launched->workspace.launcher.outcome.startError = ENOENT;
    pane().openHelp();
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(launched->sheets.presented().size(), 1u);
    EXPECT_TRUE(launched->sheets.presented().front().alert.informativeText.contains(AppIdentity::helpAddress));
}

TEST_F(PaneMenuAndKeysTest, OpenInNewTabOrWindowNeedsAFolderURL)
{
    QAction item;
    // A plain string is not a FileURL, even though it looks like a path, so neither command may
    // act on it.
    item.setData(QStringLiteral("/not/a/url"));
    pane().openInNewTab(&item);
    pane().openInNewWindow(&item);
    // Without a sender there is no folder to read, and the call must come back without opening
    // anything.
    pane().openInNewTab(nullptr);
    EXPECT_EQ(launched->delegate->controllers.size(), 1u);

    item.setData(QVariant::fromValue(FileURL::fromPath(projects() + "/beta", true)));
    pane().openInNewTab(&item);
    launched->settle();
    ASSERT_EQ(launched->delegate->controllers.size(), 2u);
    // A new pane is added at the end of the controllers, so back() is the tab just opened.
    BrowserWindowController& tab = *launched->delegate->controllers.back();
    EXPECT_EQ(tab.directory, FileURL::fromPath(projects() + "/beta", true));
    // Sharing the tab group is what makes it a tab; a separate window would have a group of its
    // own.
    EXPECT_EQ(tab.window()->tabGroup(), pane().window()->tabGroup());

    // The tab bar's new-tab button: a tab at the pane's folder.
    emit pane().window()->tabGroup()->newTabRequested();
    launched->settle();
    ASSERT_EQ(launched->delegate->controllers.size(), 3u);
    // The signal stands in for a click on the button, and its pane, too, has to join the same
    // frame.
    EXPECT_EQ(launched->delegate->controllers.back()->window()->tabGroup(), pane().window()->tabGroup());
}

// The same, as a copy with an update source (one that refuses at once: the launch's check
// reaches nothing outside this machine).
class PaneMenuWithUpdateSourceTest : public PaneMenuAndKeysTest {
protected:
    PaneMenuWithUpdateSourceTest() : PaneMenuAndKeysTest(UpdateSettings {QStringLiteral("127.0.0.1:9"), {}}) { }
};

TEST_F(PaneMenuWithUpdateSourceTest, TheAutomaticChecksItemShowsTheSettingEachTimeTheMenuOpens)
{
    QMenu* appMenu = menuTitled(AppIdentity::displayName);
    QAction* item = itemTitled(AppIdentity::displayName, QStringLiteral("Check for Updates Automatically"));
    // The item was looked up through the same title as appMenu, so finding it also proves that
    // appMenu is not null.
    ASSERT_TRUE(item);
    // The current value is read and later inverted, so the test does not depend on the default.
    const bool now = launched->delegate->updates->checksAutomatically();
    EXPECT_EQ(item->isChecked(), now);
    // The Settings window changes the same setting.
    launched->delegate->updates->defaults().set(AppUpdateChecker::checksKey, !now);
    // The tick has to be right when the menu opens, so the signal comes between changing the
    // setting and reading the item.
    emit appMenu->aboutToShow();
    EXPECT_EQ(item->isChecked(), !now);
}

TEST_F(PaneMenuAndKeysTest, AboutHideShowAllAndZoomActOnTheFrames)
{
    const QString app = AppIdentity::displayName;
    // Sends the menu's signal first so that the enabled state is current, then triggers the item
    // as a click would. Its ASSERTs leave only the lambda, so the steps after a failed call still
    // run.
    auto fire = [&](const QString& menu, const QString& title) {
        emit menuTitled(menu)->aboutToShow();
        QAction* item = itemTitled(menu, title);
        ASSERT_TRUE(item) << title.toStdString();
        ASSERT_TRUE(item->isEnabled()) << title.toStdString();
        item->trigger();
    };
    focus(pane().table);
    fire(app, QStringLiteral("About ") + app);
    EXPECT_TRUE(launched->sheets.presented().empty()) << "a panel of its own, not an alert";
    QMessageBox* about = nullptr;
    // The panel is not among the recorded sheets, so it is searched for among the application's
    // top-level widgets. Only a visible message box counts.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            about = box;
    ASSERT_TRUE(about);
    EXPECT_EQ(about->text(), app);
    EXPECT_TRUE(about->informativeText().contains(AppIdentity::version()));
    EXPECT_EQ(about->windowModality(), Qt::NonModal) << "the windows stay usable while it shows";
    // Closed before the frame is activated again for the steps that follow.
    about->close();

    TabGroup* frame = pane().window()->tabGroup();
    focus(pane().table);
    fire(QStringLiteral("Window"), QStringLiteral("Zoom"));
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    // The same item undoes itself: the first Zoom maximizes the frame and the second restores it.
    fire(QStringLiteral("Window"), QStringLiteral("Zoom"));
    EXPECT_FALSE(frame->windowState() & Qt::WindowMaximized);

    // Hiding shows here as a minimized frame. Show All is then fired in that state, so it must
    // stay enabled while the frame is minimized, which the lambda checks before triggering it.
    fire(app, QStringLiteral("Hide ") + app);
    EXPECT_TRUE(frame->windowState() & Qt::WindowMinimized);
    fire(app, QStringLiteral("Show All"));
    EXPECT_FALSE(frame->windowState() & Qt::WindowMinimized);
}

} // namespace qs::paneMenuTest
