#pragma once

#include "model/FileListNode.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileTableView.h"
#include "views/NavigationJob.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Lets test failures show Qt text as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qs::test {

// A launched pane on a temporary folder ("Projects") whose entries are made before the launch.
class ListPaneFixture : public ::testing::Test {
protected:
    explicit ListPaneFixture(const std::vector<std::string>& files = {}, const std::vector<std::string>& folders = {},
        UpdateSettings updates = UpdateSettings::installed())
        : folder(makeProjects(temp, files, folders)), launched(folder, std::move(updates))
    {
    }

    BrowserWindowController& pane() { return launched.pane(); }
    FileTableView& table() { return *pane().table; }
    void settle() { launched.settle(); }

    static FileURL url(const std::string& path, bool isDirectory = false) { return FileURL::fromPath(path, isDirectory); }

    // Shows the items as the list's top level, in this order: they arrive as the listing of
    // the shown folder, with no stored style, the way a navigation's listing does.
    void show(const std::vector<FileItem>& items)
    {
        BrowserWindowController& p = pane();
        auto job = std::make_shared<NavigationJob>();
        job->token = p.queryToken;
        job->folder = p.directory;
        p.resetListTree();
        p.navigationListingArrived(job, items);
        p.navigationStyleArrived(job, FolderViewStyle {});
    }
    // Shows entries of the folder (by name) as records read from disk.
    void showEntries(const std::vector<std::string>& names)
    {
        std::vector<FileItem> items;
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            items.emplace_back(url(path, std::filesystem::is_directory(path)));
        }
        show(items);
    }

    // The list row showing the item of that name, -1 when none does.
    int rowNamed(const QString& name)
    {
        for (int row = 0; row < table().numberOfRows(); ++row)
            if (const auto item = pane().listItem(row); item && item->name == name)
                return row;
        return -1;
    }

    test::TempDir temp;
    std::string folder;
    LaunchedPane launched;

private:
    static std::string makeProjects(const test::TempDir& temp, const std::vector<std::string>& files,
        const std::vector<std::string>& folders)
    {
        const std::string projects = temp.path() + "/Projects";
        std::filesystem::create_directories(projects);
        for (const std::string& name : files)
            std::ofstream(projects + "/" + name) << "data";
        for (const std::string& name : folders)
            std::filesystem::create_directories(projects + "/" + name);
        return projects;
    }
};

} // namespace qs::test
