// A search started from the keyboard while the shown folder changes on disk: a refresh, a
// scroll of the sidebar, a folder made and another removed, then the search field's shortcut,
// its text replaced, a suggestion picked with the arrows and Return. The re-read of the
// changed folder lands before the field is focused, while the filter is typed, or once the
// search has begun; each way the window ends on the search with rows that are its results,
// and the list's tree is whole.
#include "app/BrowserWindowController.h"
#include "platform/appkit/OutlineView.h"
#include "platform/appkit/TabGroup.h"
#include "platform/foundation/Tasks.h"
#include "platform/spotlight/MetadataQuery.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/FileTableView.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qs {
namespace {

// The walking engine, with "This Computer" standing for the test's own folder: the whole disk
// would take minutes to walk.
class ComputerInFolderEngine : public MetadataQueryEngine {
public:
    explicit ComputerInFolderEngine(std::string computer) : m_computer(std::move(computer)) { install(this); }
    ~ComputerInFolderEngine() override { install(nullptr); }

    TaskHandle start(const MetadataQueryRequest& request, QObject* context, Finished finished) override
    {
        MetadataQueryRequest bounded = request;
        for (MetadataScope& scope : bounded.scopes)
            if (scope.kind == MetadataScope::Kind::computer)
                scope = MetadataScope::inFolder(FileURL::fromPath(m_computer, true));
        return Tasks::shared().run(
            context, [bounded](const CancellationToken& cancellation) { return MetadataQuery::run(bounded, cancellation); },
            [finished = std::move(finished)](std::vector<MetadataResult> results) { finished(std::move(results)); });
    }

private:
    std::string m_computer;
};

// When the re-read of the changed folder is let land.
enum class RereadLands { beforeTheSearchField, whileTheFilterIsTyped, whenTheDiskAnswers };

class SearchAfterDiskChanges : public ::testing::TestWithParam<RereadLands> {
protected:
    SearchAfterDiskChanges() : folder(makeFolder(temp)), engine(temp.path()), launched(folder) { }
    static std::string makeFolder(const test::TempDir& temp)
    {
        for (const char* name : {"d9 plan.txt", "d9 notes.txt", "old d9.txt", "other.txt", "Gone/inside.txt"})
            temp.write(std::string("Shown/") + name, "x");
        return temp / "Shown";
    }
    BrowserWindowController& pane() { return launched.pane(); }
    bool reread()
    {
        const auto& items = pane().allItems;
        return std::any_of(items.begin(), items.end(), [](const FileItem& item) { return item.name == QStringLiteral("Made"); });
    }

    test::TempDir temp;
    std::string folder;
    ComputerInFolderEngine engine;
    test::LaunchedPane launched;
};

TEST_P(SearchAfterDiskChanges, ASuggestionPickedWhileTheFolderChangesShowsItsResults)
{
    const RereadLands lands = GetParam();
    BrowserWindowController& p = pane();
    // A low window, so that the sidebar has rows to scroll.
    QWidget* frame = test::frameOf(p);
    frame->resize(frame->width(), 260);
    TabGroup* group = p.window()->tabGroup();
    group->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(group));
    launched.settle();

    // The list holds the keyboard; Ctrl+R reads the folder again.
    FileTableView& list = *p.table;
    test::user::click(list.viewport(), QPoint(list.viewport()->width() / 2, list.viewport()->height() - 4));
    test::user::key(Qt::Key_R, Qt::ControlModifier);

    OutlineView& sidebar = *p.sidebarOutline;
    test::user::wheel(sidebar.viewport(), sidebar.viewport()->rect().center(), -3);

    std::filesystem::create_directory(folder + "/Made");
    std::filesystem::remove_all(folder + "/Gone");
    if (lands == RereadLands::beforeTheSearchField) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return reread(); }));
    }

    test::user::key(Qt::Key_F, Qt::ControlModifier);
    QLineEdit& field = *p.searchFieldRef;
    ASSERT_TRUE(field.hasFocus());
    test::user::key(Qt::Key_A, Qt::ControlModifier);
    test::user::type(QStringLiteral("d9"));
    if (lands == RereadLands::whileTheFilterIsTyped) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return reread(); }));
    }
    test::user::key(Qt::Key_Down);
    test::user::key(Qt::Key_Down);
    test::user::key(Qt::Key_Return);

    const SearchQuery* query = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        query = p.location.searchQuery();
        return query && !p.gathering;
    }));
    launched.settle();
    query = p.location.searchQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ(query->term, QStringLiteral("d9"));
    EXPECT_EQ(field.text(), QStringLiteral("d9"));

    // Every row the list shows is a result of the search, and the shown folder's three are there.
    std::vector<QString> shown;
    for (int row = 0; row < list.numberOfRows(); ++row) {
        const std::optional<FileItem> item = p.listItem(row);
        ASSERT_TRUE(item) << row;
        EXPECT_TRUE(item->name.contains(QStringLiteral("d9"), Qt::CaseInsensitive)) << item->name.toStdString();
        shown.push_back(item->name);
    }
    for (const QString& name : {QStringLiteral("d9 plan.txt"), QStringLiteral("d9 notes.txt"), QStringLiteral("old d9.txt")})
        EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name.toStdString();
    EXPECT_EQ(size_t(list.numberOfRows()), p.items.size());
    EXPECT_TRUE(p.listTree.isConsistent());
}

INSTANTIATE_TEST_SUITE_P(Moments, SearchAfterDiskChanges,
    ::testing::Values(RereadLands::beforeTheSearchField, RereadLands::whileTheFilterIsTyped, RereadLands::whenTheDiskAnswers));

} // namespace
} // namespace qs
