/*
 * Drives the columns of a launched list pane through layouts, header menu, divider drags and
 * fitting, and checks both what the table shows and where the result is saved. With folder
 * settings on, a folder's layout goes through a background write queue into a .DS_Store; with them
 * off, or in Recents, it goes to the view preferences, whose change notifications are counted.
 * Tests set that switch before acting when the destination matters, and drain the queue before
 * looking at store files. A name column narrowed to make room for the others keeps its own width
 * in the layout read back and saved.
 */
#include "ListPaneFixture.h"
#include "PaintedCell.h"

#include "browser/ColumnHeaderView.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SerialQueue.h"
#include "settings/FolderViewSettings.h"
#include "settings/ViewPreferencesStore.h"
#include "support/FaultyFileSystem.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>

#include <cmath>
#include <fstream>
#include <functional>

namespace qs {

// Lets a failed comparison of layouts show the columns.
void PrintTo(const ColumnLayout& layout, std::ostream* out)
{
    // A layout prints as "name 300; size 90 hidden; ", in the layout's own column order.
    for (const ColumnLayout::Column& column : layout.columns)
        *out << column.id.toStdString() << ' ' << column.width << (column.visible ? "" : " hidden") << "; ";
}

namespace {

const QString nameID = QStringLiteral("name");

class ListColumnsTest : public test::ListPaneFixture {
protected:
    ListColumnsTest()
    {
        // The base fixture has launched the pane before this body runs, so notifications posted
        // during the launch are not counted.
        observer = NotificationCenter::defaultCenter().addObserver(quillStackViewPreferencesDidChange,
            [this](const Notification&) { ++preferenceSaves; });
    }

    // The cast gives null for another header class, so the table must already have its
    // ColumnHeaderView when this is called.
    ColumnHeaderView& header() { return *qobject_cast<ColumnHeaderView*>(table().header()); }
    ViewPreferences storedPreferences() { return ViewPreferencesStore::load(Defaults::standard()); }
    // Whether a .DS_Store holds the folder's settings: the parent's or its own.
    bool anyStoreWritten() const
    {
        // The folder is "Projects" inside the temporary directory, so the second path is the
        // parent's store.
        return std::filesystem::exists(folder + "/.DS_Store") || std::filesystem::exists(temp.path() + "/.DS_Store");
    }
    static void setFolderSettings(bool on) { Defaults::standard().set(FolderViewSettings::enabledKey, DefaultsValue(on)); }

    // The header menu as it opens.
    std::unique_ptr<QMenu> openedHeaderMenu()
    {
        // The caller owns the menu, and the actions found in it live no longer than it does. In
        // itemTitled(*openedHeaderMenu(), ...)->trigger() the temporary menu lasts until the end
        // of that statement, which is long enough.
        auto menu = std::make_unique<QMenu>();
        pane().populateColumnHeaderMenu(menu.get());
        return menu;
    }
    static QAction* itemTitled(QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        // Null is a result tests use: it shows that a title is not offered.
        return nullptr;
    }

    // Only name and the given columns shown, at the given widths, in that order.
    static ColumnLayout shownOnly(double nameWidth, const std::vector<std::pair<QString, double>>& others)
    {
        // Columns not asked for are appended hidden at their default widths, so the layout names
        // the whole set and can be compared with one read back. For example, 300 with kind at 150
        // gives name 300, kind 150, then the rest hidden.
        ColumnLayout layout;
        layout.columns.push_back({nameID, nameWidth, true});
        for (const auto& [id, width] : others)
            layout.columns.push_back({id, width, true});
        for (const QString& id : ColumnLayout::allIDs())
            if (std::none_of(layout.columns.begin(), layout.columns.end(), [&](const auto& c) { return c.id == id; }))
                layout.columns.push_back({id, ColumnLayout::defaultWidth(id), false});
        return layout;
    }

    // Resizes the window so that the list shows this many points across.
    void setVisibleListWidth(int width)
    {
        Window& window = *pane().window();
        const QRect frame = window.frame();
        // The frame changes by the difference between the wanted and the present viewport width:
        // from 700 to 900 the window grows by 200, whatever the parts around the list take up.
        window.setFrame(QRect(frame.topLeft(), frame.size() + QSize(width - table().viewport()->width(), 0)));
        // The new size reaches the viewport through the event loop, so events run before the width
        // is checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(table().viewport()->width(), width);
    }
    // The name and four others, together wider than 800 points.
    static ColumnLayout fourBesideName(double nameWidth)
    {
        // The four take 180 + 90 + 140 + 100 = 510. With a name of 420 that fits a list of 1000,
        // where 1000 - 510 - 40 = 450 is left for the name, but not one of 700.
        return shownOnly(nameWidth, {{QStringLiteral("date"), 180}, {QStringLiteral("size"), 90},
            {QStringLiteral("kind"), 140}, {QStringLiteral("tags"), 100}});
    }

    // Runs on through a whole test, so a test that loops compares it with an earlier reading
    // instead of a fixed number.
    int preferenceSaves = 0;
    // Declared after the counter its callback increments, so it is destroyed before the counter.
    ObserverToken observer;
};

TEST_F(ListColumnsTest, TheTableHoldsTheTwelveColumnsWithTheirTitles)
{
    // Both lists are sorted because this test is about which columns exist, not their order.
    std::vector<QString> ids = table().tableColumns();
    std::sort(ids.begin(), ids.end());
    std::vector<QString> expected = ColumnLayout::allIDs();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(table().columnTitle(QStringLiteral("date")), QStringLiteral("Date Modified"));
    EXPECT_EQ(table().columnTitle(QStringLiteral("shareOwner")), QStringLiteral("Shared By"));
    EXPECT_EQ(table().columnTitle(QStringLiteral("shareLastEditor")), QStringLiteral("Last Edited By"));
    EXPECT_EQ(table().indicatorColumn(), nameID);
}

TEST_F(ListColumnsTest, ApplyingLayoutsMovesAndResizesColumnsAndAppliesNothingTwice)
{
    BrowserWindowController& p = pane();
    // Wide enough that the name column is not narrowed: 300 + 150 + 90 is well below 900, so name
    // ends at 300, where kind must begin.
    setVisibleListWidth(900);
    const ColumnLayout wanted = shownOnly(300, {{QStringLiteral("kind"), 150}, {QStringLiteral("size"), 90}});
    p.applyColumnLayout(wanted);
    EXPECT_EQ(p.currentColumnLayout(), wanted.normalized());
    EXPECT_TRUE(table().isTableColumnHidden(QStringLiteral("date")));
    // Hidden columns take no room: kind follows name directly.
    EXPECT_EQ(table().header()->sectionViewportPosition(table().columnIndex(QStringLiteral("kind"))), 300);

    // The layout already shown, with a name column too wide for the others: nothing moves or
    // resizes, and the name column is not narrowed.
    table().setTableColumnWidth(nameID, 800);
    // The spies start after the name column was set to 800, or that resize would be counted too.
    // Narrowing would give 900 - 150 - 90 - 40 = 620, so a layout applied afresh would show up
    // here.
    QSignalSpy moved(table().header(), &QHeaderView::sectionMoved);
    QSignalSpy resized(table().header(), &QHeaderView::sectionResized);
    p.applyColumnLayout(p.currentColumnLayout());
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(resized.count(), 0);
    EXPECT_EQ(table().tableColumnWidth(nameID), 800);
}

TEST_F(ListColumnsTest, TheNameColumnIsNarrowedForTheOthersOnlyOnScreen)
{
    BrowserWindowController& p = pane();
    const auto fourOf180 = [](double nameWidth) {
        return shownOnly(nameWidth, {{QStringLiteral("date"), 180}, {QStringLiteral("size"), 180},
            {QStringLiteral("kind"), 180}, {QStringLiteral("tags"), 180}});
    };
    // The name column shows its own width, limited to what the list leaves after the other columns
    // and 40 more, but not below 160. Alone in 800 it may take 760; beside four of 180 it gets
    // 1200 - 720 - 40 = 440, enough for 420, or 1000 - 720 - 40 = 240, too little for 300.
    const struct {
        int visible;
        ColumnLayout layout;
        int shownName;
    } cases[] = {
        {800, shownOnly(500, {}), 500},
        {800, shownOnly(760, {}), 760},
        {800, shownOnly(1000, {}), 760},
        // 900 - 4 * 180 - 40 = 140, raised to 160.
        {900, fourOf180(420), 160},
        {1200, fourOf180(420), 420},
        {1000, fourOf180(300), 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.columns.front().width);
        // The list gets its width before the layout is applied, since the narrowing depends on it.
        setVisibleListWidth(c.visible);
        p.applyColumnLayout(c.layout);
        EXPECT_EQ(table().tableColumnWidth(nameID), c.shownName);
        // The layout read back (and saved) is the one applied.
        EXPECT_EQ(p.currentColumnLayout(), c.layout.normalized());
        // The flag must be down again once applying returns, or the next case would start as if a
        // layout were still being applied.
        EXPECT_FALSE(p.applyingColumnLayout);
    }
}

TEST_F(ListColumnsTest, TheUsersOwnResizeOfANarrowedNameColumnIsItsNewWidth)
{
    setFolderSettings(false);
    BrowserWindowController& p = pane();
    // The two header calls stand for pressing and releasing the mouse; the width set between them
    // counts as the user's.
    const auto drag = [this](int width) {
        header().onDragBegan();
        table().setTableColumnWidth(nameID, width);
        header().onDragEnded();
    };
    // The folder has no files, so fitting the name column gives its lower bound of 160, which is
    // the width already on screen. The reported width must still change from 420 to 160. When the
    // list grows, the name column takes the extra room: 160 + 100 = 260 is still below 420, so 420
    // is reported, while 160 + 500 = 660 is past it and becomes the width.
    const struct {
        const char* gesture;
        std::function<void()> act;
        int reportedName;
    } cases[] = {
        {"divider drag", [&] { drag(200); }, 200},
        {"divider double-click", [&] { header().onDividerDoubleClick(0); }, 160},
        {"size all to fit", [&] { p.sizeColumnsToFit(); }, 160},
        // Not the user's: the list a little wider leaves the name column narrowed; wide enough
        // for its own width, it is no longer narrowed.
        {"list wider", [&] { setVisibleListWidth(1000); }, 420},
        {"list wide", [&] { setVisibleListWidth(1400); }, 660},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        // Each case starts again from a name column of 420 shown at 160, because the case before
        // left its own width behind.
        setVisibleListWidth(900);
        p.applyColumnLayout(shownOnly(420, {{QStringLiteral("date"), 180}, {QStringLiteral("size"), 180},
            {QStringLiteral("kind"), 180}, {QStringLiteral("tags"), 180}}));
        ASSERT_EQ(table().tableColumnWidth(nameID), 160);
        c.act();
        EXPECT_EQ(p.currentColumnLayout().columns.front().width, c.reportedName);
    }
}

TEST_F(ListColumnsTest, HeaderMenuOffersEveryColumnButNameWithCurrentCheckMarks)
{
    pane().applyColumnLayout(shownOnly(300, {{QStringLiteral("kind"), 150}}));
    auto menu = openedHeaderMenu();
    EXPECT_EQ(itemTitled(*menu, QStringLiteral("Name")), nullptr);
    ASSERT_NE(itemTitled(*menu, QStringLiteral("Kind")), nullptr);
    EXPECT_TRUE(itemTitled(*menu, QStringLiteral("Kind"))->isChecked());
    EXPECT_FALSE(itemTitled(*menu, QStringLiteral("Size"))->isChecked());
    EXPECT_NE(itemTitled(*menu, QStringLiteral("Size All Columns to Fit")), nullptr);
    EXPECT_NE(itemTitled(*menu, QStringLiteral("Use as Defaults")), nullptr);
    // The three entries beyond the hideable columns include the two commands looked up above.
    // QMenu::actions() counts separators as well.
    EXPECT_EQ(int(menu->actions().size()), int(ViewPreferences::hideableColumns().size()) + 3);
}

TEST_F(ListColumnsTest, HidingAColumnInAFolderSavesIntoItsStoreAndComesBackFromIt)
{
    setFolderSettings(true);
    BrowserWindowController& p = pane();
    p.applyColumnLayout(shownOnly(300, {{QStringLiteral("kind"), 150}, {QStringLiteral("size"), 90}}));
    // Taken after the layout was applied, so the comparison below covers just what the menu item
    // does.
    const ViewPreferences before = storedPreferences();

    auto menu = openedHeaderMenu();
    // Kind is shown and therefore checked, so triggering its item hides it.
    itemTitled(*menu, QStringLiteral("Kind"))->trigger();
    EXPECT_TRUE(table().isTableColumnHidden(QStringLiteral("kind")));
    // Stores are written on a background queue; waiting here means the write is finished before
    // the folder is left and read again.
    FolderViewSettings::writeQueue().waitUntilIdle();

    EXPECT_EQ(storedPreferences(), before);
    EXPECT_EQ(preferenceSaves, 0);
    ASSERT_TRUE(p.rememberedLayout);
    EXPECT_EQ(*p.rememberedLayout, p.currentColumnLayout());

    // Leaving the folder and coming back: its columns come back from its store.
    launched.show(temp.path());
    // Date is shown in the parent but hidden in the folder, so finding it hidden after the return
    // proves that the layout was restored and not just left on the table.
    EXPECT_FALSE(table().isTableColumnHidden(QStringLiteral("date")));
    launched.show(folder);
    ASSERT_TRUE(p.rememberedLayout);
    EXPECT_TRUE(table().isTableColumnHidden(QStringLiteral("kind")));
    EXPECT_TRUE(table().isTableColumnHidden(QStringLiteral("date")));
    EXPECT_FALSE(table().isTableColumnHidden(QStringLiteral("size")));
    EXPECT_EQ(table().tableColumnWidth(nameID), 300);
}

TEST_F(ListColumnsTest, AFoldersStoredWidthsComeBackExactlyAfterGoingAwayAndBack)
{
    setFolderSettings(true);
    BrowserWindowController& p = pane();
    // At 1000 the name column has 450 available and shows its full 420, so a changed width later
    // on cannot be put down to narrowing.
    setVisibleListWidth(1000);
    const ColumnLayout stored = fourBesideName(420);
    p.applyColumnLayout(stored);
    EXPECT_EQ(p.currentColumnLayout(), stored.normalized());
    p.saveColumnLayout();

    launched.show(temp.path());
    // Enough entries that the list scrolls when the folder is shown again.
    for (int i = 0; i < 80; ++i)
        std::ofstream(folder + "/file " + std::to_string(i) + ".txt") << "data";
    launched.show(folder);
    // Confirms that the long listing has arrived; with a short one the list would not scroll and
    // the check would prove little.
    ASSERT_GT(table().numberOfRows(), 60);
    // Lets any relayout that follows the listing happen first, so that the widths are compared
    // after it.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.currentColumnLayout(), stored.normalized());
    EXPECT_EQ(table().tableColumnWidth(nameID), 420);
}

TEST_F(ListColumnsTest, ANameColumnNarrowedInANarrowWindowKeepsItsStoredWidth)
{
    setFolderSettings(true);
    BrowserWindowController& p = pane();
    setVisibleListWidth(1000);
    p.applyColumnLayout(fourBesideName(420));
    p.saveColumnLayout();
    launched.show(temp.path());

    // Back in a window too narrow for the five columns: the name column shows narrowed, and
    // hiding another column saves the name column's stored width, not the narrowed one.
    setVisibleListWidth(700);
    launched.show(folder);
    // Here 700 - 510 - 40 = 150, raised to the lower bound of 160.
    EXPECT_LT(table().tableColumnWidth(nameID), 420);
    itemTitled(*openedHeaderMenu(), QStringLiteral("Tags"))->trigger();
    ASSERT_TRUE(p.rememberedLayout);
    EXPECT_EQ(p.rememberedLayout->columns.front().width, 420);
    FolderViewSettings::writeQueue().waitUntilIdle();

    launched.show(temp.path());
    setVisibleListWidth(1000);
    launched.show(folder);
    EXPECT_TRUE(table().isTableColumnHidden(QStringLiteral("tags")));
    // With tags hidden the others take 410, which leaves 1000 - 410 - 40 = 550, so the stored 420
    // shows in full.
    EXPECT_EQ(table().tableColumnWidth(nameID), 420);
}

TEST_F(ListColumnsTest, OutsideFoldersOrWithFolderSettingsOffTheLayoutGoesToThePreferences)
{
    BrowserWindowController& p = pane();
    for (const bool inRecents : {true, false}) {
        setFolderSettings(inRecents); // Recents with folder settings on, a folder with them off
        if (inRecents)
            p.finishNavigation(Location::recents(), false);
        else
            launched.show(folder, false);
        p.applyColumnLayout(shownOnly(300, {{QStringLiteral("kind"), 150}}));
        // The count carries over from the first round, so the second must compare with its value
        // here.
        const int saves = preferenceSaves;
        auto menu = openedHeaderMenu();
        itemTitled(*menu, QStringLiteral("Size"))->trigger(); // checks it: shown
        EXPECT_FALSE(table().isTableColumnHidden(QStringLiteral("size")));
        EXPECT_EQ(storedPreferences().layout(), p.currentColumnLayout());
        EXPECT_GT(preferenceSaves, saves);
    }
    // A store write still waiting in the queue would be missed by the check for files.
    FolderViewSettings::writeQueue().waitUntilIdle();
    EXPECT_FALSE(anyStoreWritten());
}

TEST_F(ListColumnsTest, UseAsDefaultsStoresThePreferenceAndForgetsTheFolderLayout)
{
    setFolderSettings(true);
    BrowserWindowController& p = pane();
    p.applyColumnLayout(shownOnly(280, {{QStringLiteral("tags"), 150}}));
    // The folder remembers its layout; the stores are removed again, so that only what Use
    // as Defaults writes remains.
    p.saveColumnLayout();
    // The write must be finished before the stores are removed, or it could create them again
    // afterwards.
    FolderViewSettings::writeQueue().waitUntilIdle();
    ASSERT_TRUE(p.rememberedLayout);
    for (const std::string& store : {folder + "/.DS_Store", temp.path() + "/.DS_Store"})
        std::filesystem::remove(store);

    itemTitled(*openedHeaderMenu(), QStringLiteral("Use as Defaults"))->trigger();
    FolderViewSettings::writeQueue().waitUntilIdle();
    EXPECT_FALSE(p.rememberedLayout);
    EXPECT_EQ(storedPreferences().layout(), p.currentColumnLayout());
    // One save in all: the earlier saveColumnLayout() went to the folder's store and posted no
    // preference change.
    EXPECT_EQ(preferenceSaves, 1);
    EXPECT_FALSE(anyStoreWritten());
}

TEST_F(ListColumnsTest, FittingMeasuresTextsWithinBoundsAndOnlyTheFirstItems)
{
    setFolderSettings(false);
    BrowserWindowController& p = pane();
    p.applyColumnLayout(shownOnly(300, {{QStringLiteral("size"), 200}, {QStringLiteral("kind"), 200}}));
    // These records exist in memory alone, with no files behind them; fitting works from the items
    // the list holds.
    std::vector<FileItem> small;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        FileItem item;
        item.url = url(folder + "/" + name);
        item.name = QString::fromLatin1(name);
        item.size = 10;
        small.push_back(item);
    }
    show(small);
    // The texts are narrow: the smallest fitted width, unless this system's fonts measure
    // the title or "10 bytes" wider.
    const auto measured = [](int points, QFont::Weight weight, const QString& text) {
        QFont font = QApplication::font();
        font.setPixelSize(points);
        font.setWeight(weight);
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    // The widest of the lower bound 70, the title plus 30 and the text plus 24, rounded up so that
    // no part of a point is lost. If "10 bytes" measured 48.6, then 48.6 + 24 = 72.6 would give
    // 73.
    const int fittedSize = int(std::ceil(std::max({70.0, measured(11, QFont::DemiBold, QStringLiteral("Size")) + 30,
        measured(13, QFont::Normal, QStringLiteral("10 bytes")) + 24})));
    p.fit(QStringLiteral("size"));
    EXPECT_EQ(table().tableColumnWidth(QStringLiteral("size")), fittedSize);

    std::vector<FileItem> withLongName = small;
    withLongName[1].name = QString(400, QLatin1Char('W'));
    show(withLongName);
    p.fit(nameID);
    // 400 wide letters go far beyond the upper bound, so the column stops at 600.
    EXPECT_EQ(table().tableColumnWidth(nameID), 600);

    // Among 5,000 items only the first 2,000 are measured.
    std::vector<FileItem> many(5000, small[0]);
    // Index 2500 lies past the measured 2,000. Were it measured, the width would be 600 as above
    // and not the lower bound of 160.
    many[2500].name = QString(400, QLatin1Char('W'));
    show(many);
    p.fit(nameID);
    EXPECT_EQ(table().tableColumnWidth(nameID), 160);

    // The divider of the second shown column (size) fits it and saves once.
    show(small);
    table().setTableColumnWidth(QStringLiteral("size"), 300);
    header().onDividerDoubleClick(1);
    EXPECT_EQ(table().tableColumnWidth(QStringLiteral("size")), fittedSize);
    // The calls to fit() above saved nothing; the one save comes from the double-click.
    EXPECT_EQ(preferenceSaves, 1);
}

TEST_F(ListColumnsTest, AFittedColumnShowsEveryMeasuredTextWhole)
{
    setFolderSettings(false);
    BrowserWindowController& p = pane();
    std::vector<FileItem> items;
    const struct {
        const char* kind;
        std::int64_t size;
    } facts[] = {{"OpenDocument presentation template", 888'880'000'000}, {"plain text document", 999}};
    for (const auto& fact : facts) {
        FileItem item;
        item.url = url(folder + "/" + fact.kind);
        item.name = QString::fromLatin1(fact.kind);
        item.kind = QString::fromLatin1(fact.kind);
        item.size = fact.size;
        item.modificationDate = 780'000'000;
        items.push_back(item);
    }
    show(items);
    for (const char* column : {"name", "size", "kind", "date"}) {
        const QString id = QString::fromLatin1(column);
        table().setTableColumnHidden(id, false);
        // Starts too narrow for the long texts, so a text painted whole owes its room to the fit.
        table().setTableColumnWidth(id, 70);
        p.fit(id);
        // The name column is painted by another kind of cell than the rest, so its text has to be
        // checked in that one.
        const auto kind = id == nameID ? FileListCell::Kind::name : FileListCell::Kind::metadata;
        for (const FileItem& item : items) {
            const QString text = FileListCell::columnText(item, id, false);
            SCOPED_TRACE(text.toStdString());
            // A text cut short for lack of room would be painted differently from the full one.
            EXPECT_EQ(test::paintedCell(kind, text, table().tableColumnWidth(id)).text.toStdString(), text.toStdString());
        }
    }
}

TEST_F(ListColumnsTest, FittingMeasuresTheTextsTheListHasReadAndReadsNone)
{
    setFolderSettings(false);
    BrowserWindowController& p = pane();
    const QString comments = QStringLiteral("comments");
    for (const char* name : {"short.txt", "long.txt"})
        std::ofstream(folder + "/" + name) << "x";
    ASSERT_EQ(writeExtendedAttribute(folder + "/long.txt", "user.com.apple.metadata:kMDItemFinderComment",
                  PropertyList::writeBinary(PlistValue(QString(120, QLatin1Char('W'))))), 0);
    showEntries({"short.txt", "long.txt"});
    table().setTableColumnHidden(comments, false);

    test::FaultyFileSystem slow;
    // Declared after the file system it installs, so it is destroyed first and that file system
    // outlives its use.
    test::ScopedFileSystem installed(slow);
    // Set up after the entries are shown, so that building the list is not held up, while a
    // comment read during fitting would be held and counted.
    slow.hold({FileCall::getxattr}, std::chrono::milliseconds(3000));
    // No comment read yet: the column fits its title, and fitting reads none.
    p.fit(comments);
    const int beforeReading = table().tableColumnWidth(comments);
    EXPECT_LT(beforeReading, 600);
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);

    // The rows drawn, their comments read in the background: the long one is measured.
    slow.release();
    // Painting the rows is what asks for their comments; settling then lets the background reads
    // arrive before the column is fitted again.
    table().viewport()->grab();
    settle();
    p.fit(comments);
    // 120 wide letters pass the upper bound, so 600 shows that the long comment was measured.
    EXPECT_EQ(table().tableColumnWidth(comments), 600);
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);
}

TEST_F(ListColumnsTest, ADragSavesOnceAndPutsTheNameColumnBackFirst)
{
    setFolderSettings(false);
    BrowserWindowController& p = pane();
    p.applyColumnLayout(shownOnly(300, {{QStringLiteral("date"), 180}, {QStringLiteral("size"), 90}}));

    // A click: nothing moves, nothing is saved.
    header().onDragBegan();
    header().onDragEnded();
    EXPECT_EQ(preferenceSaves, 0);

    header().onDragBegan();
    // Moves name to third place. The end of the drag must bring it back to the front before
    // saving, or the stored layout would differ from the one shown.
    table().moveTableColumn(nameID, 2);
    table().setTableColumnWidth(QStringLiteral("size"), 120);
    header().onDragEnded();
    EXPECT_EQ(table().tableColumns().front(), nameID);
    // The move and the resize belong to one drag and make one save together.
    EXPECT_EQ(preferenceSaves, 1);
    EXPECT_FALSE(p.headerDragging);
    // Both flags must be cleared at the end of a drag, so that the next click starts with nothing
    // left to save.
    EXPECT_FALSE(p.columnsDirty);
    EXPECT_EQ(storedPreferences().layout(), p.currentColumnLayout());
}

} // namespace
} // namespace qs
