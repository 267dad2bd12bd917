#pragma once

#include "app/BrowserWindowController.h"
#include "platform/foundation/Defaults.h"
#include "search/SidebarFavorites.h"
#include "search/SidebarNode.h"
#include "search/SidebarOutlineSource.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/TestTrash.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qs::test {

// A pane whose favourites are Home, Desktop and Documents of a home folder on disk.
class SidebarPane : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    GuardedInterface guarded;

protected:
    static std::string storeFavorites(const TempDir& temp)
    {
        temp.mkdir("Home/Desktop/Notes");
        temp.mkdir("Home/Documents/Projects/App");
        temp.mkdir("Home/Documents/Letters");
        const auto record = [&](const char* name, const std::string& path) {
            return DefaultsValue(DefaultsDictionary {{QStringLiteral("name"), name},
                {QStringLiteral("path"), QString::fromStdString(path)}, {QStringLiteral("symbol"), "folder"}});
        };
        Defaults::standard().set(SidebarFavorites::favoritesKey,
            DefaultsArray {record("Home", temp / "Home"), record("Desktop", temp / "Home/Desktop"),
                record("Documents", temp / "Home/Documents")});
        Defaults::standard().set(SidebarFavorites::mediaAddedKey, true);
        return temp / "Home";
    }

    SidebarPane() : home(storeFavorites(temp)), launched(home) { settle(); }
    ~SidebarPane() override
    {
        Defaults::standard().remove(SidebarFavorites::favoritesKey);
        Defaults::standard().remove(SidebarFavorites::mediaAddedKey);
    }

    BrowserWindowController& pane() { return launched.pane(); }
    OutlineView& outline() { return *pane().sidebarOutline; }

    // The titles of the outline's rows from the top.
    std::vector<QString> rowTitles()
    {
        std::vector<QString> titles;
        for (int row = 0; row < outline().numberOfRows(); ++row)
            titles.push_back(pane().sidebarSource->data(outline().itemAtRow(row), QString(), Qt::DisplayRole).toString());
        return titles;
    }
    SidebarNode* favorite(const QString& name)
    {
        for (const auto& node : pane().sidebarNodeSections.front().nodes)
            if (node->name == name)
                return node.get();
        return nullptr;
    }
    std::vector<QString> favoriteNames()
    {
        std::vector<QString> names;
        for (const SidebarItem& item : pane().favoriteItems)
            names.push_back(item.name);
        return names;
    }
    QString selectedTitle()
    {
        SidebarNode* node = pane().selectedSidebarNode();
        return node ? node->name : QString();
    }
    std::vector<QString> menuTitles(SidebarNode* node)
    {
        QMenu menu;
        pane().populateSidebarContextMenu(menu, node);
        std::vector<QString> titles;
        for (QAction* action : menu.actions())
            titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }
    // Runs the event loop until the pane's and the sidebar's background work has ended.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            SidebarNode::listingTasks().waitForDone();
            launched.settle();
        }
    }
    void showFolder(const std::string& relative)
    {
        launched.show(temp / relative);
        settle();
    }
    // Waits for the condition while the event loop runs; folders are listed in the background.
    static bool eventually(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, 10000);
    }
    // Shows the folder and waits for the reveal walk to select the row of that title.
    void showRevealing(const std::string& relative, const QString& title)
    {
        showFolder(relative);
        EXPECT_TRUE(eventually([&] { return selectedTitle() == title; })) << "selected: " << selectedTitle().toStdString();
    }

    TempDir temp;
    std::string home;
    // A new account's Trash: not made yet, nor the data folder it lives in.
    TestTrash trash {".local/share"};
    LaunchedPane launched;
};

} // namespace qs::test
