/*
 * Tests the context menu of a pane and the commands behind its rows: which rows appear for a
 * selection, when they are enabled, and what sharing, copying paths and validating menu items do.
 * Tests either send a real context menu event to a view or rebuild the menu through
 * menuNeedsUpdate, then look rows up by title. Pasteboard, cloud provider and application launcher
 * are installed process-wide as fakes, so each has to be uninstalled before the object behind it
 * is destroyed.
 */
#include "app/BrowserWindowController.h"
#include "browser/MainMenuTable.h"
#include "commands/NewFileTemplates.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/files/CloudProvider.h"
#include "browser/PaneRootView.h"
#include "platform/foundation/UndoManager.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QTest>
#include <QContextMenuEvent>
#include <QMenu>

#include <cerrno>
#include <sys/stat.h>

namespace qs {
namespace {

// A pane over a folder of four files, b.txt to e.txt, with a pasteboard of its own.
class PaneContextMenuTest : public ::testing::Test {
protected:
    // The files are written inside the comma expression, after work has been made and before the
    // pane is built. Both steps depend on the order in which the members are declared.
    PaneContextMenuTest() : work(temp.mkdir("work")), launched((makeFiles(), work))
    {
        Pasteboard::install(&pasteboard);
    }
    // A destructor's body runs before the members are destroyed, so the global pointer is cleared
    // while the fake pasteboard still exists.
    ~PaneContextMenuTest() override { Pasteboard::install(nullptr); }

    void makeFiles()
    {
        for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt"})
            temp.write(std::string("work/") + name, "x");
    }
    BrowserWindowController& pane() { return launched.pane(); }
    FileURL workItem(const std::string& name) const { return FileURL::fromPath(work + "/" + name); }

    void showSelecting(const std::vector<std::string>& names, ViewMode mode)
    {
        // The mode is switched before the folder is shown, so the selection is restored in the
        // view under test. An empty list of names is allowed and leaves nothing selected.
        pane().switchViewMode(mode, false);
        launched.show(work, false);
        std::set<FileURL> urls;
        for (const std::string& name : names)
            urls.insert(workItem(name));
        pane().restoreSelection(urls);
        ASSERT_EQ(pane().selectedURLs().size(), names.size());
    }
    std::vector<std::string> selectedNames()
    {
        std::vector<std::string> names;
        for (const FileURL& url : pane().selectedURLs())
            names.push_back(url.lastPathComponent());
        return names;
    }
    // Right-clicks the view's viewport at the point, as the window system would.
    void rightClick(QAbstractScrollArea* view, const QPoint& point)
    {
        // The event carries the point twice, in viewport coordinates for finding the item and in
        // screen coordinates for placing the menu. It goes to the viewport because that is the
        // widget of a scroll area that receives mouse input.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &event);
        QCoreApplication::processEvents();
    }
    QStringList menuTitles()
    {
        QStringList titles;
        // Separators come out as "-", so a comparison with the whole list also checks where the
        // groups are divided.
        for (QAction* item : pane().contextMenu->actions())
            titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return titles;
    }
    QAction* menuItem(const QString& title)
    {
        // The title must match exactly, and null means there is no such row. Look the row up again
        // after the menu is rebuilt instead of keeping the pointer.
        for (QAction* item : pane().contextMenu->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }
    void closeMenu() { pane().contextMenu->close(); }

    test::TempDir temp;
    std::string work;
    test::LaunchedPane launched;
    // Declared last and so destroyed first, before the pane. The fixture's destructor therefore
    // has to uninstall it explicitly.
    FakePasteboard pasteboard;
};

TEST_F(PaneContextMenuTest, RightClickingAnUnselectedFileSelectsOnlyItInTheListAndTheIconGrid)
{
    for (ViewMode mode : {ViewMode::list, ViewMode::icons}) {
        SCOPED_TRACE(int(mode));
        showSelecting({"b.txt", "c.txt", "d.txt"}, mode);
        QRect rect;
        QAbstractScrollArea* view = nullptr;
        if (mode == ViewMode::list) {
            view = pane().table;
            // The list is asked for the row of e.txt, while the icon grid uses index 3 directly:
            // b, c, d and e sit at 0 to 3.
            const int row = pane().listRow(workItem("e.txt"));
            rect = pane().table->visualRect(pane().table->model()->index(row, 0));
        } else {
            view = pane().iconCollectionView;
            rect = pane().iconCollectionView->visualRect(pane().iconCollectionView->model()->index(3, 0));
        }
        ASSERT_TRUE(rect.isValid());
        rightClick(view, rect.center());
        // The three files selected before must all be gone from the selection, not merely joined
        // by e.txt.
        EXPECT_EQ(selectedNames(), std::vector<std::string> {"e.txt"});
        EXPECT_TRUE(menuItem(QStringLiteral("Rename")));
        EXPECT_TRUE(menuItem(QStringLiteral("Compress \"e.txt\"")));
        EXPECT_TRUE(pane().contextMenu->isVisible());
        closeMenu();

        // A right-click on a selected item keeps the selection and builds the menu for it.
        pane().restoreSelection({workItem("b.txt"), workItem("e.txt")});
        rightClick(view, rect.center());
        EXPECT_EQ(pane().selectedURLs().size(), 2u);
        EXPECT_TRUE(menuItem(QStringLiteral("Rename 2 Items…")));
        EXPECT_TRUE(menuItem(QStringLiteral("Copy 2 Items as Pathnames")));
        closeMenu();
    }
}

TEST_F(PaneContextMenuTest, EmptySpaceWithNothingSelectedGivesTheFiveRowsAndPasteFollowsThePasteboard)
{
    showSelecting({}, ViewMode::list);
    // Three pixels above the bottom of the viewport lies below the four file rows, so the click
    // hits no item.
    rightClick(pane().table, QPoint(5, pane().table->viewport()->height() - 3));
    EXPECT_EQ(menuTitles(), (QStringList {QStringLiteral("New Folder"), QStringLiteral("New File"),
                                QStringLiteral("Paste Item"), QStringLiteral("-"), QStringLiteral("Refresh")}));
    EXPECT_FALSE(menuItem(QStringLiteral("Paste Item"))->isEnabled());
    EXPECT_TRUE(menuItem(QStringLiteral("New Folder"))->isEnabled());
    QMenu* newFile = menuItem(QStringLiteral("New File"))->menu();
    ASSERT_TRUE(newFile);
    EXPECT_EQ(newFile->actions().size(), 6);
    closeMenu();

    // Plain text is on the pasteboard but no file, so there is still nothing for this row to
    // paste.
    pasteboard.writeString(QStringLiteral("only text"));
    pane().menuNeedsUpdate(pane().contextMenu);
    EXPECT_FALSE(menuItem(QStringLiteral("Paste Item"))->isEnabled());
    pasteboard.writeFileURLs({workItem("b.txt")});
    pane().menuNeedsUpdate(pane().contextMenu);
    // The table no longer turns the row off; the pane enables it once it answers pasteCopy.
    EXPECT_FALSE(menuItem(QStringLiteral("Paste Item"))->property("qsRowDisabled").toBool());
    // The expected value is taken from the pane itself, so the check holds whether or not it
    // answers pasteCopy.
    EXPECT_EQ(menuItem(QStringLiteral("Paste Item"))->isEnabled(), pane().respondsTo(QStringLiteral("pasteCopy")));
}

TEST_F(PaneContextMenuTest, RowsWhoseCommandsThePaneDoesNotAnswerStayDisabled)
{
    showSelecting({"b.txt"}, ViewMode::list);
    pane().menuNeedsUpdate(pane().contextMenu);
    for (QAction* item : pane().contextMenu->actions()) {
        const Selector action = ActionRouter::actionOf(item);
        // Separators and other rows without an action have no command to compare with and are
        // passed over.
        if (action.isEmpty())
            continue;
        EXPECT_EQ(item->isEnabled(), pane().respondsTo(action)) << action.toStdString();
    }
    EXPECT_TRUE(menuItem(QStringLiteral("Rename"))->isEnabled());
    EXPECT_TRUE(menuItem(QStringLiteral("Move to Trash"))->isEnabled());
    EXPECT_TRUE(menuItem(QStringLiteral("Copy \"b.txt\" as Pathname"))->isEnabled());
}

// Every item is in the cloud: c.txt only there, the others downloaded and uploaded.
class MixedCloudProvider final : public CloudProvider {
public:
    std::optional<bool> isUbiquitousItem(const FileURL&) const override { return true; }
    std::optional<ItemStatus> itemStatus(const FileURL& url) const override
    {
        // Only the last path component is compared, so the answer does not depend on the temporary
        // folder.
        if (url.lastPathComponent() == "c.txt")
            return ItemStatus {DownloadingStatus::notDownloaded, false, true};
        return ItemStatus {DownloadingStatus::current, false, true};
    }
    std::optional<PersonNameComponents> sharedItemOwner(const FileURL&) const override { return std::nullopt; }
    std::optional<PersonNameComponents> sharedItemMostRecentEditor(const FileURL&) const override { return std::nullopt; }
};

TEST_F(PaneContextMenuTest, AMixedCloudSelectionOffersOnlyDownloadNow)
{
    MixedCloudProvider provider;
    CloudProvider::setCurrent(&provider);
    showSelecting({"b.txt", "c.txt"}, ViewMode::list);
    // Set by hand, because the folder is an ordinary temporary one and only the provider claims
    // its items are in the cloud.
    pane().directoryIsUbiquitous = true;
    pane().menuNeedsUpdate(pane().contextMenu);
    // b.txt is downloaded and c.txt is not. One cloud-only item is enough to offer the download
    // and also enough to withhold the removal, which needs every selected item to be downloaded.
    EXPECT_TRUE(menuItem(QStringLiteral("Download Now")));
    EXPECT_FALSE(menuItem(QStringLiteral("Remove Download")));
    pane().restoreSelection({workItem("b.txt"), workItem("d.txt")});
    pane().menuNeedsUpdate(pane().contextMenu);
    EXPECT_FALSE(menuItem(QStringLiteral("Download Now")));
    EXPECT_TRUE(menuItem(QStringLiteral("Remove Download")));
    // The provider is a local of this test, so the global pointer to it must be cleared before the
    // test returns.
    CloudProvider::setCurrent(nullptr);
}

// Shares the selection with PATH set to the folder, and answers the share menu that shows.
QMenu* shareMenuShown(BrowserWindowController& pane, test::LaunchedPane& launched, const std::string& path)
{
    // The value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", path.c_str(), 1);
    pane.shareSelection();
    // The pane settles while PATH still names the test's folder. Restoring PATH sooner could let
    // queued work search the real one.
    launched.settle();
    ::setenv("PATH", saved.c_str(), 1);
    QMenu* shown = nullptr;
    // Menus from earlier calls may still be children of the root view under the same name, so only
    // a visible one counts. If several were visible the last would win, which is why the test
    // closes each menu before asking for the next.
    for (QMenu* menu : pane.rootView->findChildren<QMenu*>(QStringLiteral("shareMenu")))
        if (menu->isVisible())
            shown = menu;
    return shown;
}

TEST_F(PaneContextMenuTest, ShareMailsTheSelectionThroughTheMailHelperWhenInstalled)
{
    FakeWorkspaceLauncher launcher;
    DesktopApplications::shared().installLauncher(&launcher);
    const std::string bin = temp.mkdir("bin");
    showSelecting({"b.txt", "c.txt"}, ViewMode::list);

    // The bin folder is still empty, so no helper is found and the menu holds a single disabled
    // row.
    QMenu* none = shareMenuShown(pane(), launched, bin);
    ASSERT_TRUE(none);
    ASSERT_EQ(none->actions().size(), 1);
    EXPECT_FALSE(none->actions().front()->isEnabled());
    none->close();

    // The file only has to exist and, after the chmod below, be executable for the Email row to
    // appear. The launch itself goes to the fake launcher, which records the command line.
    const std::string helper = temp.write("bin/xdg-email", "#!/bin/sh\n");
    ::chmod(helper.c_str(), 0755);
    QMenu* mail = shareMenuShown(pane(), launched, bin);
    ASSERT_TRUE(mail);
    ASSERT_EQ(mail->actions().size(), 1);
    EXPECT_EQ(mail->actions().front()->text(), QStringLiteral("Email"));
    mail->actions().front()->trigger();
    ASSERT_EQ(launcher.launched.size(), 1u);
    // Each file gets an --attach of its own, followed by its full path as a separate argument, so
    // no shell quoting is involved.
    EXPECT_EQ(launcher.launched.front(), (std::vector<std::string> {"xdg-email", "--attach", work + "/b.txt",
                                             "--attach", work + "/c.txt"}));
    EXPECT_TRUE(launched.sheets.presented().empty()) << "a mail helper that ran says nothing";
    mail->close();

    // A mail helper that cannot start is reported in a sheet on the pane's window.
    launcher.outcome.startError = EACCES;
    QMenu* failing = shareMenuShown(pane(), launched, bin);
    ASSERT_TRUE(failing);
    failing->actions().front()->trigger();
    // The successful launch presented nothing, so the count of 1 belongs to the failure alone.
    ASSERT_EQ(launched.sheets.presented().size(), 1u);
    EXPECT_EQ(launched.sheets.presented().front().alert.messageText, QStringLiteral("The items could not be shared by email."));
    EXPECT_TRUE(launched.sheets.presented().front().alert.informativeText.contains(QStringLiteral("xdg-email")));
    EXPECT_TRUE(launched.sheets.presented().front().hadWindow);
    failing->close();

    // With nothing selected, sharing only beeps. The count is read just before, since beeps add up
    // over the test.
    pane().deselectAllViews();
    const int beeps = launched.beeps.count;
    pane().shareSelection();
    EXPECT_EQ(launched.beeps.count, beeps + 1);
    DesktopApplications::shared().installLauncher(nullptr);
}

TEST_F(PaneContextMenuTest, CopyPathsPutsOnePathALineAsTextOnly)
{
    temp.mkdir("work/folder");
    showSelecting({"b.txt", "c.txt"}, ViewMode::list);
    // The command is sent by name, as a menu row would send it, which also proves that the pane
    // answers it.
    ASSERT_TRUE(pane().tryToPerform(QStringLiteral("copySelectionPaths"), nullptr));
    EXPECT_EQ(pasteboard.string(), QString::fromStdString(work + "/b.txt\n" + work + "/c.txt"));
    EXPECT_FALSE(pasteboard.hasFileURLs());

    // A folder's path is copied without a slash at its end.
    BrowserWindowController::copyPaths({FileURL::fromPath(work + "/folder", true)});
    EXPECT_EQ(pasteboard.string(), QString::fromStdString(work + "/folder"));

    // A name that is not UTF-8 keeps its bytes for a terminal, with the text form beside them,
    // and still no file URL: a paste into a folder must not copy the file.
    const std::string odd = work + "/caf\xE9.txt";
    BrowserWindowController::copyPaths({FileURL::fromPath(odd)});
    // The byte E9 on its own is not valid UTF-8. The text/plain data must still hold it unchanged,
    // while the string form below shows one U+FFFD in its place.
    EXPECT_EQ(pasteboard.data(QStringLiteral("text/plain")).toStdString(), odd);
    EXPECT_EQ(pasteboard.string(), QString::fromStdString(work + "/caf\uFFFD.txt"));
    EXPECT_TRUE(pasteboard.data(QStringLiteral("text/uri-list")).isEmpty());
    EXPECT_FALSE(pasteboard.hasFileURLs());
    // Puts a known path on the pasteboard, so the empty copy below can be seen to leave it alone.
    BrowserWindowController::copyPaths({FileURL::fromPath(work + "/folder", true)});

    const int beeps = launched.beeps.count;
    BrowserWindowController::copyPaths({});
    EXPECT_EQ(launched.beeps.count, beeps + 1);
    EXPECT_EQ(pasteboard.string(), QString::fromStdString(work + "/folder"));

    // Quotes within a name are shown as they are, without escaping.
    EXPECT_EQ(BrowserWindowController::pathnameMenuTitle({FileURL::fromPath(work + "/a \"q\".txt")}),
        QStringLiteral("Copy \"a \"q\".txt\" as Pathname"));
    // An empty list takes the plural form with a count of 0, not the form that names a single
    // item.
    EXPECT_EQ(BrowserWindowController::pathnameMenuTitle({}), QStringLiteral("Copy 0 Items as Pathnames"));
    // A long name is shortened in its middle, so the menu keeps to the screen.
    const std::string longName = std::string(200, 'n') + "\nend.txt";
    // The name has 208 characters: 200 times n, a line break and the 7 of end.txt. The title keeps
    // the first 30 and the last 29, which are 21 times n, the line break shown as a space, and
    // end.txt. With the ellipsis that makes 60.
    EXPECT_EQ(BrowserWindowController::pathnameMenuTitle({FileURL::fromPath(work + "/" + longName)}),
        QStringLiteral("Copy \"") + QString(30, u'n') + QStringLiteral("…") + QString(21, u'n') + QStringLiteral(" end.txt\" as Pathname"));
}

TEST_F(PaneContextMenuTest, TheMainMenusNewFileSubmenuHoldsTheSixTemplates)
{
    const auto bar = BrowserWindowController::makeMainMenu(*launched.delegate);
    QMenu* newFile = nullptr;
    // The submenu is found by object name in whichever top-level menu holds it, so the test does
    // not depend on the order of the bar.
    for (const auto& menu : bar)
        if (auto* found = menu->findChild<QMenu*>(MainMenuTable::newFileMenuName))
            newFile = found;
    ASSERT_TRUE(newFile);
    ASSERT_EQ(newFile->actions().size(), qsizetype(newFileTemplates.size()));
    for (int i = 0; i < int(newFileTemplates.size()); ++i) {
        QAction* item = newFile->actions()[i];
        EXPECT_EQ(item->text(), newFileTemplates[size_t(i)].title);
        // The data of each row is its index in newFileTemplates. All rows share one action, so
        // this number is what tells them apart, and the rows must keep the order of the table.
        EXPECT_EQ(item->data().toInt(), i);
        EXPECT_EQ(ActionRouter::actionOf(item), QStringLiteral("createNewFile:"));
    }
}

TEST_F(PaneContextMenuTest, TheUndoItemNamesTheLastActionAndIsOffWhileBusy)
{
    showSelecting({"b.txt"}, ViewMode::list);
    // A free-standing action is enough, because validate answers whether the command is enabled
    // and also rewrites the text of the action it is given.
    QAction undo(QStringLiteral("Undo"));
    EXPECT_FALSE(pane().validate(QStringLiteral("performUndo"), &undo));
    EXPECT_EQ(undo.text(), QStringLiteral("Undo"));
    pane().performRename(workItem("b.txt"), QStringLiteral("renamed.txt"));
    // The undo entry is checked only after the rename has settled.
    launched.settle();
    EXPECT_TRUE(pane().validate(QStringLiteral("performUndo"), &undo));
    EXPECT_EQ(undo.text(), QStringLiteral("Undo Rename"));
    // The rename can still be undone at this point, so it is the busy state alone that turns the
    // command off.
    pane().setBusy(true);
    EXPECT_FALSE(pane().validate(QStringLiteral("performUndo"), &undo));
    pane().setBusy(false);

    QAction pin(QStringLiteral("Pin Tab"));
    // The command is refused, and the title stays as it was given.
    EXPECT_FALSE(pane().validate(QStringLiteral("togglePinFromMenu:"), &pin));
    EXPECT_EQ(pin.text(), QStringLiteral("Pin Tab"));
}

} // namespace
} // namespace qs
