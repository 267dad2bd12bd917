/*
 * Drives a launched pane with synthetic mouse, key, menu and drag events, and checks what its
 * views then show, keep selected or do to files. A test writes its files under temp, calls launch
 * to open and activate the window, and picks a view from the View menu or by a key. placeOf turns
 * an item's name into a viewport and a point for the current mode; click and hover build on it.
 * click, press and choose let the pane settle before they return, so the next check sees their
 * result. Tests about looks compare the pixels of window pictures.
 */
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/PreviewPanel.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/files/ContentTypes.h"
#include "platform/foundation/Tasks.h"
#include "support/FifoWatch.h"
#include "support/InfoWindows.h"
#include "support/LaunchedPane.h"
#include "support/UserInput.h"
#include "support/TempDir.h"
#include "views/DropRules.h"
#include "views/FileCollectionView.h"
#include "views/FileIconItem.h"
#include "views/FileTableView.h"
#include "views/PreviewPaneView.h"
#include "views/TruncatingLabel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// What a tooltip or label text shows once Qt has read it as it reads it.
QString shownText(const QString& text)
{
    // Qt's own guess is applied, so a name with markup that was passed on unescaped loses its tags
    // here and no longer equals the file's name, while an escaped one comes back as its
    // characters.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

class PaneViewsByInputTest : public ::testing::Test {
protected:
    ~PaneViewsByInputTest() override
    {
        // Tooltips and info windows belong to the process and not to the pane, so they would still
        // be open in the next test. This body runs before the members are destroyed, while the
        // pane still exists.
        QToolTip::hideText();
        test::closeInfoWindows();
    }

    // Call it after the files are written, so that the first listing holds them. A failed ASSERT
    // in here leaves only this method: the failure is recorded, but the calling test runs on.
    void launch(const std::string& folder)
    {
        launched = std::make_unique<test::LaunchedPane>(folder);
        TabGroup* group = frame();
        group->resize(900, 640);
        group->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and press would have no
        // widget to send its key to.
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        launched->settle();
    }
    BrowserWindowController& pane() { return launched->pane(); }
    TabGroup* frame() { return pane().window()->tabGroup(); }

    // Opens the menu of the bar and clicks the row, as a user does.
    void choose(const QString& menuTitle, const QString& rowTitle)
    {
        ASSERT_TRUE(test::user::chooseMainMenuRow(frame(), {menuTitle, rowTitle})) << rowTitle.toStdString();
        launched->settle();
    }
    // Clicks the row of the menu open now.
    void clickRow(QMenu* menu, const QString& rowTitle)
    {
        ASSERT_TRUE(test::user::chooseMenuRow(menu, rowTitle)) << rowTitle.toStdString();
        launched->settle();
    }

    // The point where a shown item is painted in the view of the current mode (viewport
    // coordinates), and that viewport.
    std::pair<QWidget*, QPoint> placeOf(const std::string& name)
    {
        BrowserWindowController& p = pane();
        if (p.viewMode == ViewMode::columns) {
            // Only the first column is searched, so items in deeper columns have to be reached
            // with the arrow keys. The loop ends at the first row without an item, where the
            // optional in the condition is empty.
            for (int row = 0; const std::optional<FileURL> url = p.columnBrowser->item(row, 0); ++row)
                if (url->lastPathComponent() == name) {
                    QListView* column = p.columnBrowser->columnView(0);
                    return {column->viewport(), column->visualRect(column->model()->index(row, 0)).center()};
                }
            return {nullptr, {}};
        }
        int index = -1;
        // The position in the pane's items serves below as the item's index in the icon grid and
        // the filmstrip.
        for (size_t i = 0; i < p.items.size(); ++i)
            if (p.items[i].url.lastPathComponent() == name)
                index = int(i);
        if (index < 0)
            return {nullptr, {}};
        if (p.viewMode == ViewMode::list) {
            FileTableView& table = *p.table;
            // Scans down the line x = 30 for the first height whose row is the wanted item, then
            // goes two pixels further so that the point lies inside the row and not on its edge. A
            // row scrolled out of the viewport is not found.
            for (int y = 1; y < table.viewport()->height(); ++y)
                if (const std::optional<FileItem> item = p.listItem(table.rowAt(QPoint(30, y)));
                    item && item->url.lastPathComponent() == name)
                    return {table.viewport(), QPoint(30, y + 2)};
            return {nullptr, {}};
        }
        // The casts give both branches of the conditional one type, the base class the two views
        // share.
        CollectionView* view = p.viewMode == ViewMode::gallery ? static_cast<CollectionView*>(p.galleryFilmstrip)
                                                               : static_cast<CollectionView*>(p.iconCollectionView);
        return {view->viewport(), view->frameForItem(index).center()};
    }

    // Types the key into the widget that has the keys.
    void press(Qt::Key key)
    {
        // The key goes to whatever widget has the focus, not to a view the test names, so a focus
        // left in the wrong place makes the test fail as it would fail a user.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QTest::keyClick(focused, key);
        launched->settle();
    }

    void click(const std::string& name, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        // A name that is not on show comes back with a null viewport, and the ASSERT stops before
        // any event is sent to it.
        const auto [viewport, point] = placeOf(name);
        ASSERT_TRUE(viewport) << name;
        test::user::click(viewport, point, button, modifiers);
        launched->settle();
    }

    // Rests the pointer on the item: the tooltip it shows, as shown.
    QString hover(const std::string& name)
    {
        const auto [viewport, point] = placeOf(name);
        // Not an empty string: callers may skip items without a tooltip, and a missing item would
        // then pass unnoticed.
        if (!viewport)
            return QStringLiteral("(not shown)");
        QToolTip::hideText();
        // The help event is sent straight to the viewport, so the test need not wait for the delay
        // that comes before a tooltip.
        QHelpEvent help(QEvent::ToolTip, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &help);
        QCoreApplication::processEvents();
        return QToolTip::text();
    }

    std::vector<std::string> selectedNames()
    {
        // The names keep the order of selectedURLs, and the tests compare them in that order.
        std::vector<std::string> names;
        for (const FileURL& url : pane().selectedURLs())
            names.push_back(url.lastPathComponent());
        return names;
    }

    // Members are destroyed in reverse order, so the pane declared below goes before the folder it
    // shows.
    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

// `<img src="…">` with the slashes as entities is a legal file name; read as markup it would make
// the interface thread open the FIFO it names and wait on it for ever.
TEST_F(PaneViewsByInputTest, MarkupNamesAreTheirCharactersInEveryViewThePanelAndTheInfoWindow)
{
    test::FifoWatch fifo(temp / "pipe");
    // A file name cannot hold a slash, so each one is replaced by its numeric entity. Rich text
    // turns the entities back, and the image source is then the pipe's real path.
    std::string entityPath;
    for (const char c : temp / "pipe")
        entityPath += c == '/' ? std::string("&#47;") : std::string(1, c);
    const std::string image = "<img src=\"" + entityPath + "\">.bin";
    const std::string heading = "<h1>heading";
    // The length is passed because the data begins with a null byte, where a plain C string would
    // end: three control bytes and six letters make 9.
    temp.write("Docs/" + image, std::string("\0\1\2binary", 9)); // no text: Quick Look shows its facts
    temp.write("Docs/" + heading, "text");
    launch(temp / "Docs");

    for (const char* mode : {"as List", "as Icons", "as Columns", "as Gallery"}) {
        SCOPED_TRACE(mode);
        choose(QStringLiteral("View"), QString::fromLatin1(mode));
        for (const std::string& name : {image, heading}) {
            const QString tip = hover(name);
            // A view may show no tooltip for an item; one that does show it must show the name
            // character for character.
            if (!tip.isEmpty()) {
                EXPECT_EQ(shownText(tip), QString::fromStdString(name));
            }
            click(name);
        }
        // Grabbing paints the whole window now, so a name taken for markup would be laid out, and
        // its image opened, before the pipe is checked at the end.
        frame()->grab();
    }
    // The gallery names its current item under the picture.
    EXPECT_EQ(pane().galleryNameLabel->textFormat(), Qt::PlainText);
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), pane().galleryNameLabel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(pane().galleryNameLabel, &help);
    // The loop ended in the gallery with a click on the heading file, so that is the name the
    // label carries here.
    EXPECT_EQ(shownText(QToolTip::text()), QString::fromStdString(heading));

    // Quick Look of the item from its context menu, and its info window from the File menu.
    click(image);
    click(image, {}, Qt::RightButton);
    ASSERT_TRUE(pane().contextMenu->isVisible());
    clickRow(pane().contextMenu, QStringLiteral("Quick Look"));
    PreviewPanel* panel = PreviewPanel::sharedIfMade();
    ASSERT_TRUE(panel);
    // The panel may take its item only after the menu row has been handled, so the test waits for
    // the URL and not just for the panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->shownURL() && panel->shownURL()->lastPathComponent() == image; }));
    panel->grab();
    // Guards the loop below: if no label held the name, the format check would never run and the
    // test would pass without having looked at anything.
    bool named = false;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        if (label->text().contains(QString::fromStdString(image))) {
            named = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_TRUE(named);
    panel->orderOut();

    choose(QStringLiteral("File"), QStringLiteral("Get Info"));
    ASSERT_FALSE(InfoWindowController::open().empty());
    // Each info window is painted as well, for the same reason as the views above.
    for (const auto& [key, controller] : InfoWindowController::open())
        controller->window()->grab();

    // Has to stay last, after the views, the panel and the info windows have all been painted.
    EXPECT_FALSE(fifo.opened());
}

// A pipe or a socket is neither a document nor a file of its name's type: the list, the preview
// and Get Info name its kind alike, in the desktop's words.
TEST_F(PaneViewsByInputTest, APipeAndASocketHaveOneKindInTheListThePreviewAndGetInfo)
{
    temp.mkdir("Specials");
    // Both entries have names ending in .txt, so a kind derived from the name alone would differ
    // from the one expected below.
    test::FifoWatch fifo(temp / "Specials/pipe.txt");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = temp / "Specials/socket.txt";
    // sun_path is a short fixed array, so a long temporary path must stop the test here and not
    // overrun the copy. The strict comparison leaves at least one byte, zeroed by the braces
    // above, to end the path.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is enough to create the socket's entry in the folder; nothing needs to listen or
    // connect.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    launch(temp / "Specials");
    choose(QStringLiteral("View"), QStringLiteral("Show Preview"));

    struct Case {
        std::string name;
        QString kind;
    };
    const Case cases[] = {
        {"pipe.txt", *ContentTypes::specialFileKind(S_IFIFO)},
        {"socket.txt", *ContentTypes::specialFileKind(S_IFSOCK)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // If the expected word were Document itself, the comparisons below would also pass for an
        // entry treated as an ordinary document.
        EXPECT_NE(c.kind, QStringLiteral("Document"));
        click(c.name);
        const auto row = std::find_if(pane().items.begin(), pane().items.end(),
            [&](const FileItem& item) { return item.url.lastPathComponent() == c.name; });
        ASSERT_NE(row, pane().items.end());
        EXPECT_EQ(row->kind, c.kind);
        EXPECT_EQ(pane().previewPane->detailText().split(QLatin1Char('\n')).front(), QStringLiteral("Kind: ") + c.kind);

        choose(QStringLiteral("File"), QStringLiteral("Get Info"));
        QString shownKind;
        // Finds the caption reading Kind: in an open info window, asks the grid for its cell and
        // reads the label in column 1 of the same row. It is repeated until that label has text,
        // since the value may be filled in after the window opens.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const auto& [key, controller] : InfoWindowController::open())
                for (QLabel* label : controller->window()->findChildren<QLabel*>())
                    if (label->text() == QStringLiteral("Kind:"))
                        if (auto* grid = qobject_cast<QGridLayout*>(label->parentWidget()->layout())) {
                            // This row is the grid's and hides the iterator of the same name
                            // outside the lambda.
                            int row = 0, column = 0, rows = 0, columns = 0;
                            grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
                            if (QLayoutItem* value = grid->itemAtPosition(row, 1))
                                if (auto* text = qobject_cast<QLabel*>(value->widget()))
                                    shownKind = text->text();
                        }
            return !shownKind.isEmpty();
        }));
        EXPECT_EQ(shownKind, c.kind);
        // The search above goes through all open info windows, so the pipe's window must be gone
        // before the socket's kind is looked up.
        test::closeInfoWindows();
    }
    ::close(listener);
}

TEST_F(PaneViewsByInputTest, AGridDragOffersCopyAndMoveAndMovesIntoAFolderOfTheSameVolume)
{
    temp.write("Docs/a.txt", "a");
    temp.mkdir("Docs/Sub");
    launch(temp / "Docs");
    choose(QStringLiteral("View"), QStringLiteral("as Icons"));
    FileCollectionView& grid = *pane().iconCollectionView;

    std::optional<Qt::DropActions> offered;
    QMimeData carried;
    // Replaces the real drag, whose own event loop would hold the test until a drop. The URL list
    // is copied because the drag owns its mime data, and the data does not outlive it.
    grid.execDrag = [&](QDrag& drag, Qt::DropActions actions) {
        offered = actions;
        carried.setData(UriList::mimeType, drag.mimeData()->data(UriList::mimeType));
    };
    const auto [viewport, from] = placeOf("a.txt");
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Four growing moves of 8, 16, 24 and 32 pixels each way, as a hand makes them, end well
    // beyond the 10 pixels Qt by default asks for before a press becomes a drag.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(viewport, from + QPoint(8 * step, 8 * step));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(32, 32));
    // Stops here if no drag began, since the optional is dereferenced from the next line on.
    ASSERT_TRUE(offered);
    EXPECT_EQ(*offered, Qt::CopyAction | Qt::MoveAction);

    // The drag's own data and actions, dropped on the folder beside it without a key held.
    const auto saved = DropRules::dragSourceOf;
    // No Qt drag is running while these events are sent, so the hook names the grid as their
    // source. It outlives the test and the lambda refers to a local, so it is put back after the
    // drop; an ASSERT in between could return early and leave it in place.
    DropRules::dragSourceOf = [&](const QDropEvent&) { return &grid; };
    const QPoint onto = placeOf("Sub").second;
    // Enter, move and drop are sent in the order Qt delivers them, with the actions and data
    // recorded from the drag.
    QDragEnterEvent enter(onto, *offered, &carried, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    launched->settle();
    QDragMoveEvent move(onto, *offered, &carried, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(move.dropAction(), Qt::MoveAction);
    QDropEvent drop(QPointF(onto), *offered, &carried, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    DropRules::dragSourceOf = saved;
    EXPECT_TRUE(drop.isAccepted());
    // The move goes on after the drop event has returned. Waiting for the new file and for the
    // pane to be idle keeps the check of the old path from running halfway through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(temp / "Docs/Sub/a.txt") && !pane().busy; }));
    EXPECT_FALSE(fs::exists(temp / "Docs/a.txt"));
}

TEST_F(PaneViewsByInputTest, ADragOfTextSpringsNoFolderOpen)
{
    temp.mkdir("Docs/Sub");
    launch(temp / "Docs");
    for (const char* mode : {"as Icons", "as List"}) {
        SCOPED_TRACE(mode);
        choose(QStringLiteral("View"), QString::fromLatin1(mode));
        const auto [viewport, onto] = placeOf("Sub");
        // Only plain text and no URL list, so there is nothing in the drag that a folder could
        // take.
        QMimeData text;
        text.setText(QStringLiteral("just words"));
        QDragEnterEvent enter(onto, Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(onto, Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        EXPECT_FALSE(move.isAccepted());
        // Asks the view in use directly after the move, so the test need not wait to see whether
        // the folder opens.
        const bool pending = pane().viewMode == ViewMode::icons ? bool(pane().iconCollectionView->pendingSpringLoad)
                                                                : bool(pane().table->pendingSpringLoad);
        EXPECT_FALSE(pending);
    }
}

TEST_F(PaneViewsByInputTest, TheKeyboardWalksTheColumns)
{
    temp.write("Docs/Folder/inner.txt", "inner");
    temp.write("Docs/zebra.txt", "z");
    launch(temp / "Docs");
    choose(QStringLiteral("View"), QStringLiteral("as Columns"));
    press(Qt::Key_Down);
    // The first press may land on either entry, so only the count is checked. The loop below then
    // presses at most three more times and cannot run for ever if the folder is never reached.
    ASSERT_EQ(selectedNames().size(), 1u);
    // Down walks the first column to the folder, which opens its column.
    for (int step = 0; step < 3 && selectedNames() != std::vector<std::string> {"Folder"}; ++step)
        press(Qt::Key_Down);
    ASSERT_EQ(selectedNames(), std::vector<std::string> {"Folder"});
    // One column for Docs and one for the selected folder.
    ASSERT_EQ(pane().columnBrowser->columnCount(), 2);

    press(Qt::Key_Right);
    EXPECT_EQ(selectedNames(), std::vector<std::string> {"inner.txt"});
    // Selection and key focus must move together: the next press goes to the focused column, and a
    // focus left behind would walk the wrong one.
    EXPECT_EQ(QApplication::focusWidget(), pane().columnBrowser->columnView(1));
    press(Qt::Key_Left);
    EXPECT_EQ(selectedNames(), std::vector<std::string> {"Folder"});
    EXPECT_EQ(QApplication::focusWidget(), pane().columnBrowser->columnView(0));
    press(Qt::Key_Down);
    EXPECT_EQ(selectedNames(), std::vector<std::string> {"zebra.txt"});

    // Shift+Tab leaves the columns for what comes before them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* focused = QApplication::focusWidget();
    // Losing the focus altogether is a failure too: some widget must have it, and it may be
    // neither the browser nor anything inside it.
    EXPECT_TRUE(focused && !pane().columnBrowser->isAncestorOf(focused) && focused != pane().columnBrowser.data());
}

// An item arriving in an opened folder's column rereads that column: the selected row stays
// selected and the arrow keys go on from it.
TEST_F(PaneViewsByInputTest, AColumnRereadKeepsItsKeysWhereTheyWere)
{
    for (const char* name : {"b.txt", "c.txt", "d.txt"})
        temp.write(std::string("Docs/Folder/") + name, name);
    launch(temp / "Docs");
    choose(QStringLiteral("View"), QStringLiteral("as Columns"));
    click("Folder");
    ASSERT_EQ(pane().columnBrowser->columnCount(), 2);
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    ASSERT_EQ(selectedNames(), std::vector<std::string> {"c.txt"});

    // The new name sorts first, so c.txt moves from row 1 to row 2. A reread that kept the row
    // number and not the item would leave b.txt selected.
    temp.write("Docs/Folder/a.txt", "a");
    // Nothing in the test asks for the reread; the pane has to notice the new file itself, hence
    // the long limit. Four rows are the three old files and the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        launched->settle();
        return pane().columnBrowser->columnView(1)->model()->rowCount() == 4;
    }, 10000));
    EXPECT_EQ(selectedNames(), std::vector<std::string> {"c.txt"});
    // Shows that the current row moved along with the selection: from c.txt, now row 2, Down must
    // reach d.txt in row 3.
    press(Qt::Key_Down);
    EXPECT_EQ(selectedNames(), std::vector<std::string> {"d.txt"});
}

TEST_F(PaneViewsByInputTest, ARightClickInAColumnKeepsASelectionOfSeveral)
{
    for (const char* name : {"c.txt", "d.txt", "e.txt", "f.txt"})
        temp.write(std::string("Docs/") + name, name);
    launch(temp / "Docs");
    choose(QStringLiteral("View"), QStringLiteral("as Columns"));
    click("c.txt");
    // Shift extends the selection from c.txt to e.txt and takes in d.txt between them, which makes
    // three.
    click("e.txt", Qt::ShiftModifier);
    ASSERT_EQ(selectedNames().size(), 3u);
    // On a selected row and on one outside the selection alike, the three stay selected and
    // the menu is theirs.
    for (const char* clicked : {"d.txt", "f.txt"}) {
        SCOPED_TRACE(clicked);
        click(clicked, {}, Qt::RightButton);
        EXPECT_TRUE(pane().contextMenu->isVisible());
        EXPECT_EQ(selectedNames(), (std::vector<std::string> {"c.txt", "d.txt", "e.txt"}));
        bool compressesAll = false;
        // The row's title carries the number of items it acts on, so finding it with a 3 shows
        // that the menu is for the whole selection, even when f.txt was the row clicked.
        for (QAction* row : pane().contextMenu->actions())
            compressesAll |= row->text() == QStringLiteral("Compress 3 Items");
        EXPECT_TRUE(compressesAll);
        // Hidden so that the visibility check in the next round speaks of the menu opened by that
        // round's click.
        pane().contextMenu->hide();
    }
}

// The width of the run of red pixels through the middle of a widget, in a grab of its window.
int redWidthThrough(QWidget* top, const QWidget* widget)
{
    // Only across the widget: another view of the same picture (the preview pane) may be shown.
    const QImage shot = top->grab().toImage();
    // Widget coordinates are used as pixel positions in the grab, which holds at a device pixel
    // ratio of 1.
    const QPoint centre = widget->mapTo(top, widget->rect().center());
    const int left = widget->mapTo(top, QPoint(0, 0)).x();
    int width = 0;
    // Walks one row of pixels, clamped to the part of the widget that lies inside the window's
    // picture.
    for (int x = std::max(left, 0); x < std::min(left + widget->width(), shot.width()); ++x) {
        const QColor colour = shot.pixelColor(x, centre.y());
        // The condition adds 1 or 0. Its limits accept a red slightly changed by scaling and leave
        // out pixels mixed strongly with the background.
        width += colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
    }
    return width;
}

TEST_F(PaneViewsByInputTest, TheGalleryPictureFillsItsRoomAtEveryWindowSize)
{
    temp.write("Docs/zz.txt", "z");
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(temp / "Docs/red.png")));
    launch(temp / "Docs");
    // A size of its own: the window may open at the size an earlier window was left at.
    frame()->resize(1000, 760);
    choose(QStringLiteral("View"), QStringLiteral("as Gallery"));
    click("red.png");
    QLabel* shown = pane().galleryPreviewIcon;
    // As wide as the room lets a 3:2 picture be, within a few points; the picture is scaled
    // for the room once the window's size has been laid out.
    const auto fillsTheRoom = [&] {
        launched->settle();
        // The room counts for at most 460 points each way. A room of 460 by 200 should give a
        // picture min(460, 300) = 300 wide; one of 460 by 400 gives min(460, 600) = 460.
        const QSize room = shown->size().boundedTo(QSize(460, 460));
        return std::abs(redWidthThrough(frame(), shown) - std::min(room.width(), room.height() * 3 / 2)) <= 4;
    };
    ASSERT_TRUE(QTest::qWaitFor(fillsTheRoom));
    const int wide = redWidthThrough(frame(), shown);
    // Rules out a collapsed room, where a width near 0 would match an expected width near 0.
    EXPECT_GT(wide, 100);

    frame()->resize(620, 520);
    EXPECT_TRUE(QTest::qWaitFor(fillsTheRoom)) << redWidthThrough(frame(), shown) << " red points across a room of "
                                               << shown->width() << " x " << shown->height() << " in a window of "
                                               << frame()->width() << " x " << frame()->height();
    // The smaller window must really have shrunk the picture, or the second wait would prove
    // nothing about resizing.
    EXPECT_LT(redWidthThrough(frame(), shown), wide);
}

// The part of its window's grab where a widget is drawn.
QImage drawnPart(QWidget* top, const QWidget* widget)
{
    // The whole window is grabbed and the part cut out of it, so the background behind the widget
    // and anything lying over it are in the picture too.
    return top->grab().toImage().copy(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()));
}

QImage filledPicture(const QColor& colour)
{
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

TEST_F(PaneViewsByInputTest, TheGalleryShowsThePictureOfEachItemSelectedInItsStrip)
{
    temp.mkdir("Docs/Album");
    temp.write("Docs/notes.txt", "text");
    // Two pictures of one size: the large picture is scaled to the same size for both.
    ASSERT_TRUE(filledPicture(Qt::red).save(QString::fromStdString(temp / "Docs/pa.png")));
    ASSERT_TRUE(filledPicture(Qt::blue).save(QString::fromStdString(temp / "Docs/pb.png")));
    launch(temp / "Docs");
    choose(QStringLiteral("View"), QStringLiteral("as Gallery"));
    QLabel* shown = pane().galleryPreviewIcon;
    // Polls a test on a fresh picture of the preview: each try settles the pane and grabs the
    // window again, until the test passes or qWaitFor gives up.
    const auto showsNow = [&](const auto& test) {
        return QTest::qWaitFor([&] {
            launched->settle();
            return test(drawnPart(frame(), shown));
        });
    };
    const auto centreIs = [](const QColor& colour) {
        // An exact match is possible because the pictures are one plain colour and the centre lies
        // far from their scaled edges.
        return [colour](const QImage& image) { return image.pixelColor(image.rect().center()) == colour; };
    };

    click("Album");
    QImage folder;
    // An area of greys alone counts as nothing drawn yet, so the wait ends once the folder's icon
    // brings in some colour.
    ASSERT_TRUE(showsNow([&](const QImage& image) { return !image.isNull() && !image.allGray(); }));
    folder = drawnPart(frame(), shown);
    click("notes.txt");
    EXPECT_TRUE(showsNow([&](const QImage& image) { return image != folder; })) << "the folder's icon stayed";
    // Red, blue, then red again: the third round shows that a picture already shown once comes
    // back when its item is selected again.
    for (const auto& [name, colour] : {std::pair {"pa.png", QColor(Qt::red)}, {"pb.png", QColor(Qt::blue)}, {"pa.png", QColor(Qt::red)}}) {
        SCOPED_TRACE(name);
        click(name);
        EXPECT_EQ(pane().galleryNameLabel->text(), QString::fromLatin1(name));
        EXPECT_TRUE(showsNow(centreIs(colour)));
        // The strip marks the selected item: its cell is tinted above the picture, the others not.
        const auto tintOf = [&](const char* item) {
            const auto [viewport, centre] = placeOf(item);
            // The centre that placeOf found is turned back into an index to get the whole cell.
            // The sample is taken in the middle of its width, 3 pixels below its top.
            const QRect cell = pane().galleryFilmstrip->frameForItem(pane().galleryFilmstrip->indexPathForItem(centre).value_or(-1));
            return drawnPart(frame(), viewport).pixelColor(cell.left() + cell.width() / 2, cell.top() + 3);
        };
        // name is a plain character pointer, so it is compared as a std::string, by its text and
        // not by its address. The selected cell is set against that of the other picture.
        EXPECT_NE(tintOf(name), tintOf(name == std::string("pa.png") ? "pb.png" : "pa.png"));
    }
}

TEST_F(PaneViewsByInputTest, TheGalleryCaptionIsShortenedInTheMiddleAtEveryWidth)
{
    // 120 + 76 + 4 = 200 characters, within the 255 bytes that Linux file systems usually allow.
    // Different letters at the two ends show which parts of the name were kept.
    const std::string name = std::string(120, 'a') + std::string(76, 'z') + ".txt";
    temp.write("Docs/" + name, "text");
    launch(temp / "Docs");
    choose(QStringLiteral("View"), QStringLiteral("as Gallery"));
    click(name);
    auto* caption = qobject_cast<TruncatingLabel*>(pane().galleryNameLabel);
    ASSERT_TRUE(caption);
    // Wider, narrower, then back to the first size, so the caption has to be worked out anew in
    // both directions.
    for (const QSize size : {QSize(900, 640), QSize(1300, 700), QSize(640, 520), QSize(900, 640)}) {
        SCOPED_TRACE(size.width());
        frame()->resize(size);
        launched->settle();
        const QString drawn = caption->shownText();
        // Both ends of the name must survive, which together with the ellipsis below means that
        // the cut is in the middle.
        EXPECT_TRUE(drawn.startsWith(QLatin1Char('a')) && drawn.endsWith(QStringLiteral(".txt"))) << drawn.toStdString();
        EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
        // Measured in the label's own font, so the shortened text really fits and is not clipped
        // at the edge.
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(drawn), caption->contentsRect().width());
    }
}

TEST_F(PaneViewsByInputTest, CutDimsAndItsCancellingUndimsTheGridAndTheGallery)
{
    temp.write("Docs/a.txt", "a");
    temp.write("Docs/b.txt", "b");
    launch(temp / "Docs");
    for (const char* mode : {"as Icons", "as Gallery"}) {
        SCOPED_TRACE(mode);
        choose(QStringLiteral("View"), QString::fromLatin1(mode));
        CollectionView* view = pane().viewMode == ViewMode::gallery ? static_cast<CollectionView*>(pane().galleryFilmstrip)
                                                                    : static_cast<CollectionView*>(pane().iconCollectionView);
        const auto alphaOf = [&](const std::string& name) {
            for (size_t i = 0; i < pane().items.size(); ++i)
                if (pane().items[i].url.lastPathComponent() == name)
                    if (const auto* item = dynamic_cast<const FileIconItem*>(view->itemAt(int(i))))
                        return item->iconAlpha();
            // No real opacity is negative, so an item that is not found fails the comparisons
            // instead of passing for a full one.
            return -1.0;
        };
        click("a.txt");
        choose(QStringLiteral("Edit"), QStringLiteral("Cut Selected Files"));
        // Taken while a.txt is dimmed and compared after the cancelling, to show that the changed
        // alpha reaches the drawing and not only the item's value.
        const QImage before = view->viewport()->grab().toImage();
        EXPECT_EQ(alphaOf("a.txt"), FileIconItem::cutAlpha);
        EXPECT_EQ(alphaOf("b.txt"), 1.0);
        // Also needed for the next round, which would otherwise begin with a.txt already cut.
        choose(QStringLiteral("Edit"), QStringLiteral("Cancel File Cut"));
        EXPECT_EQ(alphaOf("a.txt"), 1.0);
        EXPECT_NE(view->viewport()->grab().toImage(), before);
    }
}

// How far a picture lies from a plain field of the colour: the sum over its pixels of how far
// each channel is from it.
double inkOf(const QImage& picture, const QColor& field)
{
    // A pixel of 200, 200, 200 on a field of 255, 255, 255 adds 3 x 55 = 165. Painting at opacity
    // a over the field multiplies each such distance by about a, so dimmed icons and text give a
    // smaller sum.
    double ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            ink += std::abs(pixel.red() - field.red()) + std::abs(pixel.green() - field.green())
                + std::abs(pixel.blue() - field.blue());
        }
    return ink;
}

// Ctrl+X dims the cut items on the screen at once in every view, and Escape gives them their
// full strength again at once; the other items are not touched.
TEST_F(PaneViewsByInputTest, CutItemsShowDimmedOnTheScreenFromCtrlXToEscapeInEveryView)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(std::string("Docs/") + name, name);
    launch(temp / "Docs");
    // Where an item is painted in the window: its row (the part holding its icon and name) or cell.
    const auto paintedPlace = [&](const std::string& name) -> QRect {
        const auto [viewport, point] = placeOf(name);
        if (!viewport)
            return {};
        QRect place;
        switch (pane().viewMode) {
        case ViewMode::icons:
        case ViewMode::gallery: {
            // A viewport's parent is the scroll area it belongs to, here the grid or the
            // filmstrip, which knows the frames of its cells.
            const auto* view = static_cast<const CollectionView*>(viewport->parentWidget());
            place = view->frameForItem(view->indexPathForItem(point).value_or(-1));
            break;
        }
        case ViewMode::list:
        case ViewMode::columns: {
            const auto* view = static_cast<const QAbstractItemView*>(viewport->parentWidget());
            place = view->visualRect(view->indexAt(point));
            // Wide rows are cut to 120 pixels so that icon and name make up most of what is
            // measured and the columns further right stay out.
            place.setWidth(std::min(place.width(), 120));
            break;
        }
        }
        // Moved from viewport to window coordinates, since the picture it is cut from shows the
        // whole window.
        return QRect(viewport->mapTo(frame(), place.topLeft()), place.size());
    };
    // The digit keys have consecutive codes, so subtracting Key_0 gives 1 to 4 for the trace.
    for (const int modeKey : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}) {
        SCOPED_TRACE(testing::Message() << "Ctrl+" << modeKey - Qt::Key_0);
        test::user::key(modeKey, Qt::ControlModifier, frame());
        launched->settle();
        click("a.txt");
        click("b.txt", Qt::ControlModifier);
        ASSERT_EQ(selectedNames(), (std::vector<std::string> {"a.txt", "b.txt"}));
        // grab() would paint the window anew, and a view that forgot to update itself would still
        // look right; hence the picture of what is on the screen. The item's place is looked up
        // again for every picture.
        const auto onScreen = [&](const std::string& name) {
            const QRect place = paintedPlace(name);
            return test::user::shownOnScreen(frame()).copy(place);
        };
        // The background of the selected rows and cells, as the screen shows it above the name.
        const QImage fullA = onScreen("a.txt");
        const QColor field = fullA.pixelColor(fullA.width() / 2, 1);
        const QImage fullB = onScreen("b.txt");
        const QImage fullC = onScreen("c.txt");
        ASSERT_FALSE(fullA.isNull());

        test::user::key(Qt::Key_X, Qt::ControlModifier, frame());
        launched->settle();
        ASSERT_EQ(pane().cutItems.size(), 2u);
        // The sum must fall by more than a fifth. At half opacity it would come to about 0.5 of
        // the full one, so the limit leaves room for rounding and for smoothed edges.
        EXPECT_LT(inkOf(onScreen("a.txt"), field), 0.8 * inkOf(fullA, field)) << "a.txt is not dimmed";
        EXPECT_LT(inkOf(onScreen("b.txt"), field), 0.8 * inkOf(fullB, field)) << "b.txt is not dimmed";
        // c.txt is neither selected nor cut, so its picture must be the same to the last pixel.
        EXPECT_EQ(onScreen("c.txt"), fullC);

        test::user::key(Qt::Key_Escape, {}, frame());
        launched->settle();
        ASSERT_TRUE(pane().cutItems.empty());
        // Exact equality also requires that Escape left the selection alone, since the background
        // of the selected item is part of the picture.
        EXPECT_EQ(onScreen("a.txt"), fullA) << "a.txt stays dimmed";
        EXPECT_EQ(onScreen("b.txt"), fullB) << "b.txt stays dimmed";
    }
}

TEST_F(PaneViewsByInputTest, ALinkToAFolderLooksLikeTheFolderAndALineBreakIsASpace)
{
    temp.mkdir("Docs/Sub");
    fs::create_directory_symlink(temp / "Docs/Sub", temp / "Docs/Link");
    // Linux allows a line break in a file name; the item is looked up by this true name, and only
    // its label shows a space.
    temp.write("Docs/two\nlines.txt", "x");
    launch(temp / "Docs");
    const auto itemOf = [&](CollectionView& view, const std::string& name) -> const FileIconItem* {
        for (size_t i = 0; i < pane().items.size(); ++i)
            if (pane().items[i].url.lastPathComponent() == name)
                return dynamic_cast<const FileIconItem*>(view.itemAt(int(i)));
        // A name that is not listed gives null, as does an entry whose cell is not a FileIconItem,
        // so callers test the pointer before using it.
        return nullptr;
    };
    choose(QStringLiteral("View"), QStringLiteral("as Icons"));
    const FileIconItem* broken = itemOf(*pane().iconCollectionView, "two\nlines.txt");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->label(), QStringLiteral("two lines.txt"));

    // In the filmstrip items show no names: the link's cell is drawn as the folder's.
    choose(QStringLiteral("View"), QStringLiteral("as Gallery"));
    // Selects the text file, so that neither the link nor the folder is the selected item when
    // their cells are drawn and compared.
    click("two\nlines.txt");
    const auto drawn = [&](const std::string& name) {
        // The item paints straight into an image of the layout's cell size, so its position in the
        // strip and the scrolling play no part in the comparison.
        QImage cell(pane().galleryFilmstrip->collectionViewLayout().itemSize, QImage::Format_ARGB32_Premultiplied);
        cell.fill(Qt::transparent);
        const FileIconItem* item = itemOf(*pane().galleryFilmstrip, name);
        // A missing item leaves the image transparent, which cannot equal the drawn cell of the
        // other one.
        if (item) {
            QPainter painter(&cell);
            item->paint(painter, cell.rect(), pane().galleryFilmstrip->palette());
        }
        return cell;
    };
    const FileIconItem* link = itemOf(*pane().galleryFilmstrip, "Link");
    ASSERT_TRUE(link);
    // Without a thumbnail of its own, the link's cell shows an icon, which is what can equal the
    // folder's.
    EXPECT_FALSE(link->thumbnail());
    EXPECT_EQ(drawn("Link"), drawn("Sub"));

    // The large preview of the link is the folder's too, once each has had its time to load.
    const auto previewAfterClicking = [&](const std::string& name) {
        click(name);
        // EXPECT and not ASSERT, because this lambda returns a picture and ASSERT can only leave a
        // function that returns nothing.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            launched->settle();
            return !pane().galleryPreview.galleryPreviewWorkItem(); // asked for, or nothing to ask
        })) << name;
        return drawnPart(frame(), pane().galleryPreviewIcon);
    };
    const QImage folder = previewAfterClicking("Sub");
    // A preview of greys alone would mean that no icon was drawn, and two empty previews would be
    // equal without proving anything.
    ASSERT_FALSE(folder.allGray());
    EXPECT_EQ(previewAfterClicking("Link"), folder);
    // The counter-check: if the preview never changed between clicks, the equality above would
    // hold as well, but this would fail.
    EXPECT_NE(previewAfterClicking("two\nlines.txt"), folder);
}

} // namespace
} // namespace qs
