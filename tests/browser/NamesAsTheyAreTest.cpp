#include "info/InfoWindowController.h"
#include "platform/appkit/OutlineView.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "search/SidebarOutlineSource.h"
#include "support/DrawnTexts.h"
#include "support/FifoWatch.h"
#include "support/InfoWindows.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/FileTableView.h"
#include "views/PathBarCrumbs.h"
#include "views/PathField.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

namespace qs {
namespace {

// The launched program with its window at a folder; the window is driven through its menus.
class NamesAsTheyAreTest : public ::testing::Test {
protected:
    ~NamesAsTheyAreTest() override
    {
        QToolTip::hideText();
        test::closeInfoWindows();
    }

    void launch(const std::string& folder)
    {
        launched = std::make_unique<test::LaunchedPane>(folder);
        frame()->resize(1080, 700);
        frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
        launched->settle();
    }
    BrowserWindowController& pane() { return launched->pane(); }
    TabGroup* frame() { return pane().window()->tabGroup(); }
    void choose(const QString& menuTitle, const QString& rowTitle)
    {
        ASSERT_TRUE(test::user::chooseMainMenuRow(frame(), {menuTitle, rowTitle})) << rowTitle.toStdString();
        launched->settle();
    }
    // Rests the pointer on every tab, as a user reading the tabs' tooltips does.
    void hoverTabs()
    {
        QTabBar* tabs = frame()->tabBar();
        for (int index = 0; index < tabs->count(); ++index) {
            const QPoint point = tabs->tabRect(index).center();
            QHelpEvent help(QEvent::ToolTip, point, tabs->mapToGlobal(point));
            QApplication::sendEvent(tabs, &help);
            QCoreApplication::processEvents();
        }
    }
    // The cell the sidebar draws its row with, as it draws it.
    QWidget& sidebarRow(int row)
    {
        OutlineView& sidebar = *pane().sidebarOutline;
        QWidget* cell = pane().sidebarSource->viewFor(sidebar.itemAtRow(row));
        EXPECT_TRUE(cell);
        cell->resize(sidebar.rectOfRow(row).size());
        return *cell;
    }
    // The crumb of the pane's own folder, the last one.
    PathCrumbButton* lastCrumb()
    {
        const QList<PathCrumbButton*> crumbs = pane().pathBar->findChildren<PathCrumbButton*>();
        return crumbs.isEmpty() ? nullptr : crumbs.back();
    }

    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

// Where any open window would have Qt read a name as markup: a tooltip, a label, a tab's
// tooltip or a row's tooltip holding the raw tag, in a format Qt reads as rich text. Each place is named by its widget's class and object name.
std::vector<std::string> markupReadIn(const QString& tag)
{
    std::vector<std::string> found;
    const auto check = [&](const QWidget* widget, const char* what, const QString& text, Qt::TextFormat format) {
        const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich && text.contains(tag))
            found.push_back(std::string(widget->metaObject()->className()) + " '" + widget->objectName().toStdString()
                + "' " + what + ": " + text.toStdString());
    };
    const auto checkRows = [&](const QAbstractItemView* view) {
        const QAbstractItemModel* model = view->model();
        if (!model)
            return;
        std::vector<QModelIndex> parents {QModelIndex()};
        for (size_t next = 0; next < parents.size() && next < 64; ++next) {
            for (int row = 0; row < std::min(model->rowCount(parents[next]), 500); ++row)
                for (int column = 0; column < model->columnCount(parents[next]); ++column) {
                    const QModelIndex index = model->index(row, column, parents[next]);
                    check(view, "row tooltip", index.data(Qt::ToolTipRole).toString(), Qt::AutoText);
                    if (column == 0 && model->hasChildren(index))
                        parents.push_back(index);
                }
        }
    };
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (const QWidget* widget : widgets) {
            check(widget, "tooltip", widget->toolTip(), Qt::AutoText);
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                check(widget, "text", label->text(), label->textFormat());
            if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
                for (int index = 0; index < tabs->count(); ++index)
                    check(widget, "tab tooltip", tabs->tabToolTip(index), Qt::AutoText);
            if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
                checkRows(view);
            // A menu shows its rows' own tooltips only when it is asked to.
            if (const auto* menu = qobject_cast<const QMenu*>(widget); menu && menu->toolTipsVisible())
                for (const QAction* action : menu->actions())
                    check(widget, "row tooltip", action->toolTip(), Qt::AutoText);
        }
    }
    return found;
}

// `<img src="…">` with the slashes as entities is a legal file name; read as markup it makes
// the interface thread open the FIFO it names and wait on it for ever.
TEST_F(NamesAsTheyAreTest, NoTooltipOrLabelOfAWindowOnAMarkupNamedFolderIsReadAsMarkup)
{
    test::FifoWatch fifo(temp / "pipe");
    std::string entityPath;
    for (const char c : temp / "pipe")
        entityPath += c == '/' ? std::string("&#47;") : std::string(1, c);
    const std::string markup = "<img src=\"" + entityPath + "\">";
    temp.write(markup + "/" + markup + ".txt", "text");
    temp.mkdir(markup + "/" + markup + " folder");
    launch(temp / markup);

    // Three tabs of the folder; the last two pinned side by side, the first a tab of its own.
    choose(QStringLiteral("File"), QStringLiteral("New Tab"));
    choose(QStringLiteral("File"), QStringLiteral("New Tab"));
    ASSERT_EQ(frame()->count(), 3);
    choose(QStringLiteral("Window"), QStringLiteral("Pin Tab"));
    QTabBar* tabs = frame()->tabBar();
    test::user::click(tabs, tabs->tabRect(1).center());
    launched->settle();
    choose(QStringLiteral("Window"), QStringLiteral("Pin Tab"));
    ASSERT_EQ(frame()->count(), 2);

    // Every panel open, the items selected, the terminal shown and an info window open.
    choose(QStringLiteral("Edit"), QStringLiteral("Select All"));
    choose(QStringLiteral("View"), QStringLiteral("Show Preview"));
    choose(QStringLiteral("View"), QStringLiteral("Toggle Terminal"));
    choose(QStringLiteral("File"), QStringLiteral("Get Info"));
    ASSERT_FALSE(InfoWindowController::open().empty());
    for (const auto& [key, controller] : InfoWindowController::open())
        controller->window()->grab();
    test::user::grabWindow(frame());

    hoverTabs();
    const std::vector<std::string> found = markupReadIn(QStringLiteral("<img"));
    for (const std::string& place : found)
        ADD_FAILURE() << place;
    EXPECT_FALSE(fifo.opened());
}

// The texts a widget draws, joined, when they all sit on one baseline; else what was drawn
// with its line breaks.
QString drawnOnOneLine(QWidget& widget)
{
    const std::vector<test::DrawnText> texts = test::drawnTexts(widget);
    QString joined;
    for (const test::DrawnText& text : texts) {
        if (!joined.isEmpty() && std::abs(text.at.y() - texts.front().at.y()) >= 1.5)
            joined += u'\n';
        joined += text.text;
    }
    return joined;
}

// What a view draws in one row, on one line.
QString drawnInRow(QAbstractItemView& view, const QRect& row)
{
    QString joined;
    for (const test::DrawnText& text : test::drawnTexts(*view.viewport()))
        if (row.contains(text.at.toPoint()))
            joined += text.text;
    return joined;
}

// "rlo\u202Etxt.exe" laid out as written reads "rloexe.txt", an executable posing as text: the
// control is shown instead of reordering the name.
TEST_F(NamesAsTheyAreTest, ADirectionControlInANameIsShownInTheListTheCrumbAndTheTab)
{
    const std::string name = "rlo\u202Etxt.exe";
    const QString shown = QStringLiteral("rlo[U+202E]txt.exe");
    temp.mkdir("Docs/" + name);
    temp.write("Docs/tab\tname.txt", "x");
    launch(temp / "Docs");

    FileTableView& table = *pane().table;
    QStringList rows;
    for (int row = 0; row < 2; ++row)
        rows << drawnInRow(table, table.visualRect(table.model()->index(row, 0)));
    rows.sort();
    EXPECT_EQ(rows.join(u'|').toStdString(), (shown + QStringLiteral("|tab name.txt")).toStdString());

    launched->show(temp / ("Docs/" + name));
    choose(QStringLiteral("File"), QStringLiteral("New Tab"));
    ASSERT_EQ(frame()->count(), 2);
    test::user::grabWindow(frame());
    PathCrumbButton* crumb = lastCrumb();
    ASSERT_TRUE(crumb);
    EXPECT_EQ(drawnOnOneLine(*crumb).toStdString(), shown.toStdString());
    EXPECT_EQ(drawnOnOneLine(*frame()->tabBar()).toStdString(), (shown + shown).toStdString());
    EXPECT_EQ(frame()->windowTitle().toStdString(), shown.toStdString());
}

// The list draws a name's line break as a blank; so does every other place that draws the name.
TEST_F(NamesAsTheyAreTest, ALineBreakInANameIsDrawnOnOneLineWhereverTheNameIsDrawn)
{
    temp.mkdir("Docs/two\nlines");
    launch(temp / "Docs");
    const QString shown = QStringLiteral("two lines");

    // The gallery's caption under the picture.
    choose(QStringLiteral("View"), QStringLiteral("as Gallery"));
    test::user::grabWindow(frame());
    EXPECT_EQ(drawnOnOneLine(*pane().galleryNameLabel).toStdString(), shown.toStdString());
    choose(QStringLiteral("View"), QStringLiteral("as List"));

    // The path field's proposals for the folder's entries.
    choose(QStringLiteral("File"), QStringLiteral("Edit Path"));
    PathField* field = pane().pathField;
    ASSERT_FALSE(field->isHidden());
    test::user::key(Qt::Key_End);
    test::user::type(QStringLiteral("/t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->proposalsShowing(); }, 10000));
    auto* proposals = static_cast<QAbstractItemView*>(field->proposalList());
    EXPECT_EQ(drawnInRow(*proposals, proposals->visualRect(proposals->model()->index(0, 0))).toStdString(), shown.toStdString());
    test::user::key(Qt::Key_Escape);

    // The crumb of the folder, and its row in the sidebar once the crumb's menu added it there.
    launched->show(temp / "Docs/two\nlines");
    PathCrumbButton* crumb = lastCrumb();
    ASSERT_TRUE(crumb);
    EXPECT_EQ(drawnOnOneLine(*crumb).toStdString(), shown.toStdString());
    test::user::rightClick(crumb, crumb->rect().center());
    ASSERT_TRUE(test::user::chooseMenuRow(test::user::openMenu(), QStringLiteral("Add to Sidebar")));
    launched->settle();
    OutlineView& sidebar = *pane().sidebarOutline;
    test::user::grabWindow(frame());
    // The favourite comes first; the folder's row revealed under its volume lies deeper down.
    int found = -1;
    for (int row = 0; row < sidebar.numberOfRows() && found < 0; ++row)
        if (pane().sidebarSource->data(sidebar.itemAtRow(row), QString(), Qt::DisplayRole).toString() == "two\nlines")
            found = row;
    ASSERT_GE(found, 0);
    EXPECT_EQ(drawnOnOneLine(sidebarRow(found)).toStdString(), shown.toStdString());
}

// Names are drawn at the size of their points in pixels everywhere: the sidebar's 13-point
// names beside the list's 13-point names, not a third larger.
TEST_F(NamesAsTheyAreTest, TheSidebarAndTheListDrawNamesAtOneSize)
{
    temp.mkdir("Docs/Sub");
    launch(temp / "Docs");
    test::user::grabWindow(frame());
    const auto pixelSizeOf = [](QWidget& widget, const QString& name) {
        for (const test::DrawnText& text : test::drawnTexts(widget))
            if (text.text == name)
                return QFontInfo(text.font).pixelSize();
        return 0;
    };
    const int inList = pixelSizeOf(*pane().table->viewport(), QStringLiteral("Sub"));
    EXPECT_EQ(inList, 13);
    OutlineView& sidebar = *pane().sidebarOutline;
    int home = -1;
    for (int row = 0; row < sidebar.numberOfRows(); ++row)
        if (pane().sidebarSource->data(sidebar.itemAtRow(row), QString(), Qt::DisplayRole).toString() == "Home")
            home = row;
    ASSERT_GE(home, 0);
    EXPECT_EQ(pixelSizeOf(sidebarRow(home), QStringLiteral("Home")), inList);
}

} // namespace
} // namespace qs
