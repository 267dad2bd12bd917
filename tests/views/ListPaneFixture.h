#pragma once

#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/DefaultsFrameStore.h"
#include "app/SessionStore.h"
#include "model/FileListNode.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "support/TempDir.h"
#include "views/FileTableView.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qs::test {

// A launched pane on a temporary folder whose list shows that folder's entries, with a
// scripted sheet presenter and a counting beep.
class ListPaneFixture : public ::testing::Test {
protected:
    ListPaneFixture()
    {
        Defaults::standard().remove(SessionStore::defaultsKey);
        SheetPresenter::install(&sheets);
        Beep::install(&beeps);
        folder = temp.path() + "/Projects";
        std::filesystem::create_directories(folder);
        application.observe(windows);
        application.setQuitHandler([] { });
        delegate = std::make_unique<AppDelegate>();
        delegate->launchArguments = {"quillery", "--open-at", QString::fromStdString(folder)};
        delegate->applicationDidFinishLaunching();
        QCoreApplication::processEvents();
        if (!pane().table->dataSource())
            pane().makeFileList();
    }
    ~ListPaneFixture() override
    {
        delegate.reset();
        Beep::install(nullptr);
        SheetPresenter::install(nullptr);
    }

    BrowserWindowController& pane() { return *delegate->controllers.front(); }
    FileTableView& table() { return *pane().table; }

    static FileURL url(const std::string& path, bool isDirectory = false) { return FileURL::fromPath(path, isDirectory); }

    std::string makeFile(const std::string& name, const std::string& contents = "data")
    {
        std::ofstream(folder + "/" + name) << contents;
        return folder + "/" + name;
    }
    std::string makeFolder(const std::string& name)
    {
        std::filesystem::create_directories(folder + "/" + name);
        return folder + "/" + name;
    }

    // Shows the items as the list's top level, in this order.
    void show(const std::vector<FileItem>& items)
    {
        BrowserWindowController& p = pane();
        p.allItems = items;
        p.items = items;
        p.listRoots.clear();
        p.listNodes.clear();
        for (const FileItem& item : items) {
            auto node = FileListNode::make(item);
            p.listNodes[item.url] = node;
            p.listRoots.push_back(node);
        }
        p.table->reloadData();
    }
    // Shows the entries of the folder (by name) as FileItem records read from disk.
    void showEntries(const std::vector<std::string>& names)
    {
        std::vector<FileItem> items;
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            items.emplace_back(url(path, std::filesystem::is_directory(path)));
        }
        show(items);
    }

    test::TempDir temp;
    std::string folder;
    WindowServer windows{std::make_unique<DefaultsFrameStore>(Defaults::standard())};
    KeyMonitor keys;
    Application application;
    FakeSheetPresenter sheets;
    FakeBeep beeps;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace qs::test
