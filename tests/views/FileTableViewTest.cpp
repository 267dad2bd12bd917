/*
 * Drives the file list's table with simulated mouse, key, drag and resize events and checks the
 * resulting cells, renames, folder openings and column widths. The fixture gives the table a fake
 * queue, so the slow-click and spring-loading delays elapse when a test advances that queue and
 * not with real time. Clicks and drags go to the viewport at points worked out from cell
 * rectangles, and the outcome is read back from the pane, the model or the folder on disk. Where
 * background work may be under way, settle() comes before the check.
 */
#include "ListPaneFixture.h"

#include "views/FileListCell.h"
#include "views/FileListCellDelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QResizeEvent>
#include <QTest>
#include <QUrl>

namespace qs {
namespace {

const QString nameID = QStringLiteral("name");

class FileTableViewTest : public test::ListPaneFixture {
protected:
    // The queue goes in before any event is sent, so no delay starts on another one. The closing
    // processEvents() lets activation and layout take effect before a test measures a cell or
    // relies on the focus.
    FileTableViewTest() : ListPaneFixture({"notes.txt"}, {"Photos", "Tool.app"})
    {
        table().setQueue(&queue);
        dragged.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder + "/notes.txt"))});
        showEntries({"Photos", "Tool.app", "notes.txt"});
        table().setTableColumnWidth(nameID, 300);
        table().activateWindow();
        table().setFocus();
        QCoreApplication::processEvents();
    }

    QModelIndex cellIndex(int row, const QString& column)
    {
        return table().model()->index(row, table().columnIndex(column));
    }
    // visualRect() answers in viewport coordinates, which is why the clicks and drags below are
    // sent to the viewport and not to the table itself.
    QPoint cellPoint(int row, const QString& column) { return table().visualRect(cellIndex(row, column)).center(); }
    QVariant cellData(int row, const QString& column, int role) { return cellIndex(row, column).data(role); }

    void click(const QPoint& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(table().viewport(), Qt::LeftButton, modifiers, point);
    }

    // A drag of a file entering the list (once) and moving to the point.
    void dragOver(const QPoint& point)
    {
        // Nothing here resets the flag, as no leave or drop is sent. Later calls in the same test
        // therefore continue one drag, even after the pane has gone to another location.
        if (!dragging) {
            QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(table().viewport(), &enter);
            dragging = true;
        }
        QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table().viewport(), &move);
    }

    // Drag events keep just a pointer to their data, so it lives in the fixture and outlasts each
    // event sent.
    QMimeData dragged;
    bool dragging = false;
    FakeMainQueue queue;
};

TEST_F(FileTableViewTest, CellsOfCutItemsAreFaintUntilTheCutIsCleared)
{
    BrowserWindowController& p = pane();
    const int row = rowNamed(QStringLiteral("notes.txt"));
    ASSERT_GE(row, 0);
    // Cut items are matched by URL: both checked cells of notes.txt drop to 0.4 while Photos stays
    // at 1.0.
    p.cutItems = {url(folder + "/notes.txt")};
    table().reloadData();
    EXPECT_EQ(cellData(row, nameID, FileListCell::OpacityRole).toDouble(), 0.4);
    EXPECT_EQ(cellData(row, QStringLiteral("kind"), FileListCell::OpacityRole).toDouble(), 0.4);
    EXPECT_EQ(cellData(row, nameID, Qt::ToolTipRole).toString(), FileListCell::cutHelp);
    EXPECT_EQ(cellData(rowNamed(QStringLiteral("Photos")), nameID, FileListCell::OpacityRole).toDouble(), 1.0);

    p.cutItems.clear();
    table().reloadData();
    EXPECT_EQ(cellData(row, nameID, FileListCell::OpacityRole).toDouble(), 1.0);
    // An invalid variant, not an empty string, is what the model gives for "no tool tip".
    EXPECT_FALSE(cellData(row, nameID, Qt::ToolTipRole).isValid());
    EXPECT_EQ(cellData(row, nameID, Qt::DisplayRole).toString(), QStringLiteral("notes.txt"));
    EXPECT_EQ(cellData(rowNamed(QStringLiteral("Photos")), QStringLiteral("size"), Qt::DisplayRole).toString(),
        FileListCell::missingValue);
}

TEST_F(FileTableViewTest, RecentsShowsLastUsedDatesInTheDateColumn)
{
    BrowserWindowController& p = pane();
    FileItem item(url(folder + "/notes.txt"));
    // Gives the item a last-used date that differs from its modification date; otherwise both
    // readings of the column could be the same text.
    item.lastUsedDate = 600'000'000;
    show({item});
    const QString modified = cellData(0, QStringLiteral("date"), Qt::DisplayRole).toString();
    // The row is read again without new entries being shown, so the changed text comes from the
    // location alone.
    p.finishNavigation(Location::recents(), false);
    const QString used = cellData(0, QStringLiteral("date"), Qt::DisplayRole).toString();
    EXPECT_NE(modified, used);
    EXPECT_EQ(used, FileListCell::metadataText(item, QStringLiteral("date"), true));
}

TEST_F(FileTableViewTest, ASlowSecondClickOnTheNameRenamesAndADoubleClickDoesNot)
{
    ASSERT_TRUE(table().hasFocus());
    std::vector<int> renamed;
    // Replaces the pane's own callback, so this test records rows and no editor opens.
    table().onSlowClickRename = [&](int row) { renamed.push_back(row); };
    const int row = rowNamed(QStringLiteral("notes.txt"));
    const QPoint name = cellPoint(row, nameID);

    // The row is not yet selected, so this click may only select. The full delay then passes to
    // show that it left no rename waiting.
    click(name); // selects
    queue.advance(FileTableView::slowClickDelay());
    EXPECT_TRUE(renamed.empty());
    click(name); // the slow second click
    queue.advance(FileTableView::slowClickDelay());
    EXPECT_EQ(renamed, std::vector<int>{row});

    // Three clicks that must not rename: a double click, a Control click and a click outside the
    // name column. Control-click can toggle the row off, so it is selected again before the third.
    // The single advance afterwards would run a rename still waiting.
    renamed.clear();
    QTest::mouseDClick(table().viewport(), Qt::LeftButton, Qt::NoModifier, name);
    click(name, Qt::ControlModifier);
    table().selectRows({row}, false);
    click(cellPoint(row, QStringLiteral("size")));
    queue.advance(FileTableView::slowClickDelay());
    EXPECT_TRUE(renamed.empty());

    // A change of selection before the interval ends cancels it.
    table().selectRows({row}, false);
    click(name);
    // The selection moves to Photos while the click's delay is still running, so the waiting
    // rename must go with it.
    table().selectRows({rowNamed(QStringLiteral("Photos"))}, false);
    queue.advance(FileTableView::slowClickDelay());
    EXPECT_TRUE(renamed.empty());
}

// Calls the callback installed by the pane directly, without a click or delay, so that its own
// conditions are tested: first a busy pane, then a rename already open.
TEST_F(FileTableViewTest, TheSlowClickCallbackStartsNoRenameWhileBusyOrRenaming)
{
    BrowserWindowController& p = pane();
    p.setBusy(true);
    table().onSlowClickRename(0);
    EXPECT_FALSE(p.isRenamingInline);
    p.setBusy(false);
    table().selectRows({0}, false);
    p.renameSelection();
    ASSERT_TRUE(p.isRenamingInline);
    table().onSlowClickRename(0);
    EXPECT_EQ(launched.beeps.count, 0); // the rename command was not even asked
}

TEST_F(FileTableViewTest, SpringLoadingOpensOnlyFolderRowsOfAFolderLocation)
{
    BrowserWindowController& p = pane();
    const QPoint photos = cellPoint(rowNamed(QStringLiteral("Photos")), nameID);
    // Tool.app is refused just like the plain file: a package does not count as a folder to spring
    // into.
    EXPECT_TRUE(table().isFolderAtSpringPoint(photos));
    EXPECT_FALSE(table().isFolderAtSpringPoint(cellPoint(rowNamed(QStringLiteral("Tool.app")), nameID)));
    EXPECT_FALSE(table().isFolderAtSpringPoint(cellPoint(rowNamed(QStringLiteral("notes.txt")), nameID)));

    // Resting over a file or a package never springs.
    dragOver(cellPoint(rowNamed(QStringLiteral("notes.txt")), nameID));
    dragOver(cellPoint(rowNamed(QStringLiteral("Tool.app")), nameID));
    queue.advance(FileTableView::springLoadingDelay);
    settle();
    EXPECT_EQ(p.location, Location::folder(url(folder, true)));

    // The point is unchanged, but in Recents the same row is no target. The folder is then shown
    // again, since the rest of the test needs a folder location.
    p.finishNavigation(Location::recents(), false);
    EXPECT_FALSE(table().isFolderAtSpringPoint(photos));
    launched.show(folder, false);

    const size_t historyBefore = p.history.entries.size();
    dragOver(photos);
    queue.advance(FileTableView::springLoadingDelay / 2);
    dragOver(photos + QPoint(3, 0)); // still the same row: the wait goes on
    // The two halves add up to one full delay counted from the first move over Photos. Had the
    // three-pixel move restarted the wait, half of it would remain and the location would not
    // change.
    queue.advance(FileTableView::springLoadingDelay / 2);
    settle();
    EXPECT_EQ(p.location, Location::folder(url(folder + "/Photos", true)));
    // Springing open is an ordinary navigation and adds exactly one history entry.
    EXPECT_EQ(p.history.entries.size(), historyBefore + 1);
}

TEST_F(FileTableViewTest, RenameInPlaceRenamesTheFileOnDisk)
{
    BrowserWindowController& p = pane();
    // A slow second click on the selected name opens the editor.
    const int row = rowNamed(QStringLiteral("notes.txt"));
    table().selectRows({row}, false);
    click(cellPoint(row, nameID));
    queue.advance(FileTableView::slowClickDelay());
    ASSERT_TRUE(p.isRenamingInline);
    QLineEdit* editor = table().cellDelegate()->editor();
    ASSERT_NE(editor, nullptr);
    // The extension stays out of the selection, so typing replaces "notes" and keeps ".txt".
    EXPECT_EQ(editor->selectedText(), QStringLiteral("notes"));
    // The spaces around the name must be trimmed: the file on disk becomes "plans.txt".
    editor->setText(QStringLiteral(" plans.txt "));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.isRenamingInline);
    // The rename runs in the background; the folder is shown again with the new name.
    settle();
    EXPECT_TRUE(std::filesystem::exists(folder + "/plans.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/notes.txt"));

    // A name taken by another item is refused with a sheet.
    ASSERT_GE(rowNamed(QStringLiteral("plans.txt")), 0);
    table().selectRows({rowNamed(QStringLiteral("plans.txt"))}, false);
    p.renameSelection();
    ASSERT_NE(table().cellDelegate()->editor(), nullptr);
    table().cellDelegate()->editor()->setText(QStringLiteral("Photos"));
    QTest::keyClick(table().cellDelegate()->editor(), Qt::Key_Return);
    settle();
    ASSERT_FALSE(launched.sheets.presented().empty());
    EXPECT_EQ(launched.sheets.presented().back().alert.messageText, QStringLiteral("Couldn't rename item"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/plans.txt"));
}

TEST_F(FileTableViewTest, ChangesOnDiskWaitWhileANameIsEdited)
{
    BrowserWindowController& p = pane();
    table().selectRows({rowNamed(QStringLiteral("notes.txt"))}, false);
    p.renameSelection();
    ASSERT_TRUE(p.isRenamingInline);
    const size_t listed = p.allItems.size();
    // Makes a real change, so that a re-read would find one more item than listed. Both
    // notifications of a change are then sent, and each must hold back.
    std::filesystem::create_directory(folder + "/Arrived");
    p.handleDirectoryChangedOnDisk();
    p.contentFolderChangedOnDisk(url(folder, true));
    settle();
    // Nothing was re-read, so the editor and its row stay as they were.
    EXPECT_EQ(p.allItems.size(), listed);
    EXPECT_TRUE(p.isRenamingInline);
    EXPECT_NE(table().cellDelegate()->editor(), nullptr);
}

TEST_F(FileTableViewTest, DraggedRowsCarryTheirFilesByteForByte)
{
    // A name that is not valid UTF-8 must reach the drop target unchanged.
    const std::string odd = folder + "/caf\xE9 #1.txt";
    // The temporary stream closes at the end of the statement, so the file exists before the
    // entries are shown. The '#' in the name matters too: left unescaped in a URL, it would start
    // a fragment.
    std::ofstream(odd).put('x');
    showEntries({"notes.txt", "caf\xE9 #1.txt"});
    // Six indexes, three cells for each of two rows, as a selection of whole rows gives. Each row
    // must yield one URL; a URL per cell would put notes.txt on the second line as well.
    QModelIndexList indexes;
    for (int row : {0, 1})
        for (int column = 0; column < 3; ++column)
            indexes.push_back(table().model()->index(row, column));
    // mimeData() hands its result over to the caller, so the pointer here must free it.
    std::unique_ptr<QMimeData> data(table().model()->mimeData(indexes));
    ASSERT_TRUE(data);
    // Lines of a URI list end in CR LF. Splitting at '\n' leaves the '\r' behind, which trimmed()
    // removes below.
    const QList<QByteArray> lines = data->data(QStringLiteral("text/uri-list")).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(FileURL::fromAbsoluteString(lines[0].trimmed().toStdString())->path(), folder + "/notes.txt");
    EXPECT_EQ(FileURL::fromAbsoluteString(lines[1].trimmed().toStdString())->path(), odd);
    EXPECT_EQ(table().model()->supportedDragActions(), Qt::CopyAction | Qt::MoveAction);
}

TEST_F(FileTableViewTest, OnlyTheFirstShownColumnFollowsTheListsWidth)
{
    FileTableView& t = table();
    const QString first = t.tableColumns().front();
    const int firstWidth = t.tableColumnWidth(first);
    const int sizeWidth = t.tableColumnWidth(QStringLiteral("size"));
    // Wider, narrower, and narrower than the first column allows: it stops at its minimum;
    // widened to the same width again, it has its width back, not more.
    const int listWidth = t.width();
    // With a first column of 300, the steps give 400, 340, 160, 160 and 340. In the fourth, 300 -
    // 300 = 0 is held at the minimum of 160. Adding each change to the current width would make
    // the fifth 160 + 340 = 500, so the width has to be derived from a remembered one.
    const struct {
        int listWidth;
        int firstWidth;
    } steps[] = {{listWidth + 100, firstWidth + 100}, {listWidth + 40, firstWidth + 40}, {100, 160}, {listWidth - firstWidth, 160},
        {listWidth + 40, firstWidth + 40}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.listWidth);
        t.resize(step.listWidth, t.height());
        EXPECT_EQ(t.tableColumnWidth(first), step.firstWidth);
        EXPECT_EQ(t.tableColumnWidth(QStringLiteral("size")), sizeWidth);
    }

    // The viewport alone narrowing (a vertical scroll bar coming up) leaves the columns be.
    const QSize viewport = t.viewport()->size();
    // The new size comes first, the old one second. The event goes to the viewport while the table
    // keeps its width, so the column stays as the last step left it.
    QResizeEvent scrollBarShown(viewport - QSize(15, 0), viewport);
    QApplication::sendEvent(t.viewport(), &scrollBarShown);
    EXPECT_EQ(t.tableColumnWidth(first), firstWidth + 40);

    // A width given to the column (a layout, the user's drag) is where it follows from next.
    t.setTableColumnWidth(first, 300);
    const int wide = t.width();
    t.resize(wide - 200, t.height());
    EXPECT_EQ(t.tableColumnWidth(first), 160);
    t.resize(wide, t.height());
    EXPECT_EQ(t.tableColumnWidth(first), 300);
}

} // namespace
} // namespace qs
