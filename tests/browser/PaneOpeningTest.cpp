/*
 * Double-clicks rows in a launched pane and checks what goes to the launcher and what the user is
 * told. The fixture fills a temporary folder first and then opens a pane on it, so each test
 * starts with the two confusable names and the looping link already listed. One test follows the
 * exact bytes of a name into the URL handed to xdg-open, the other feeds prepared launcher
 * outcomes in and reads the resulting sheets.
 */
#include "platform/appkit/Window.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileTableView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// A pane on a folder holding a name that is not valid UTF-8, the name a lossy conversion makes
// of it, and a link that loops.
class PaneOpeningTest : public ::testing::Test {
protected:
    PaneOpeningTest()
    {
        temp.write("Docs/" + odd, "the file asked for");
        temp.write("Docs/" + repaired, "another file");
        // The link's target is its own path. It comes after the writes because the link needs the
        // Docs folder to exist.
        std::filesystem::create_symlink(docs() + "/loop", docs() + "/loop");
        launched = std::make_unique<test::LaunchedPane>(docs());
    }

    std::string docs() const { return temp / "Docs"; }
    BrowserWindowController& pane() { return launched->pane(); }

    // Double-clicks the list row of the item and lets the answer arrive.
    void doubleClick(const std::string& name)
    {
        BrowserWindowController& p = pane();
        int row = 0;
        for (; p.listItem(row); ++row) {
            if (p.listItem(row)->url.lastPathComponent() == name)
                break;
        }
        // The loop ends on a null item when no row matches, and this catches it. A failed
        // assertion here leaves only the helper, so the calling test carries on to its own checks.
        ASSERT_TRUE(p.listItem(row)) << name;
        const QRect cell = p.table->visualRect(p.table->model()->index(row, 0));
        QTest::mouseDClick(p.table->viewport(), Qt::LeftButton, {}, cell.center());
        launched->settle();
    }

    // The literal is split because a hex escape takes every hex digit that follows, so the b would
    // otherwise become part of the escape.
    const std::string odd = "a\xFF" "b.txt";
    const std::string repaired = "a\xEF\xBF\xBD" "b.txt";
    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(PaneOpeningTest, AFileOpensAsItselfAndNotAsItsRepairedName)
{
    struct Case {
        std::string name;
        std::string urlName;
    };
    for (const Case& c : {Case {odd, "a%FFb.txt"}, Case {repaired, "a%EF%BF%BDb.txt"}}) {
        SCOPED_TRACE(c.urlName);
        launched->workspace.launcher.launched.clear();
        doubleClick(c.name);
        ASSERT_EQ(launched->workspace.launcher.launched.size(), 1u);
        // Byte FF must arrive as %FF, while the replacement character's three bytes arrive as
        // %EF%BF%BD.
        EXPECT_EQ(launched->workspace.launcher.launched[0],
            (std::vector<std::string> {"xdg-open", "file://" + percentEncodePath(docs()) + "/" + c.urlName}));
    }
    EXPECT_TRUE(launched->sheets.presented().empty());
    EXPECT_EQ(pane().directory, FileURL::fromPath(docs(), true));
}

TEST_F(PaneOpeningTest, AnItemThatDoesNotOpenGetsASheetNamingIt)
{
    struct Case {
        const char* name;
        std::string item;
        WorkspaceLauncher::Outcome outcome;
        QString messageText;
        QString informativeText;
    };
    const Case cases[] = {
        {"opener not installed", odd, {ENOENT, 0, {}}, QStringLiteral("“a\uFFFDb.txt” could not be opened"),
            QStringLiteral("Items are opened through the desktop’s “xdg-open” program, which is not installed. "
                           "The xdg-utils package provides it.")},
        {"no application", repaired, {0, 3, "xdg-open: no method available\n"},
            QStringLiteral("“a\uFFFDb.txt” could not be opened"),
            QStringLiteral("No application is set to open this kind of item.")},
        {"opener failed", odd, {0, 4, "gio: Failed to launch\n"}, QStringLiteral("“a\uFFFDb.txt” could not be opened"),
            QStringLiteral("The desktop reported: gio: Failed to launch")},
        {"link loops", "loop", {}, QStringLiteral("“loop” could not be opened"),
            QStringLiteral("It is a link that leads back to itself, so there is no item to open.")},
    };
    // Presented sheets pile up over the cases, so the expected count rises by one each time.
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launched->workspace.launcher.outcome = c.outcome;
        doubleClick(c.item);
        ASSERT_EQ(launched->sheets.presented().size(), ++shown);
        const FakeSheetPresenter::Presented& sheet = launched->sheets.presented().back();
        EXPECT_EQ(sheet.window, pane().window());
        EXPECT_EQ(sheet.alert.messageText, c.messageText);
        EXPECT_EQ(sheet.alert.informativeText, c.informativeText);
        ASSERT_TRUE(launched->sheets.respond(pane().window(), FakeSheetPresenter::Answer::at(0)));
    }
    // The list is not cleared between cases: four cases less the link make three, and the opener
    // that is not installed still counts as an attempt.
    EXPECT_EQ(launched->workspace.launcher.launched.size(), 3u) << "a looping link never reaches the opener";
}

} // namespace
} // namespace qs
