#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/Pasteboard.h"
#include "views/ColumnDragSource.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace qs {
namespace {

// Two rows in the first column.
class TwoRows : public ColumnBrowserDelegate {
public:
    std::optional<std::vector<FileURL>> childrenOfItem(ColumnBrowser&, const std::optional<FileURL>&) override
    {
        return std::vector<FileURL> {FileURL::fromPath(std::string("/tmp/a")), FileURL::fromPath(std::string("/tmp/b"))};
    }
    bool isLeafItem(ColumnBrowser&, const std::optional<FileURL>&) override { return true; }
};

// A window with a column browser of two rows in its lower half (rows from y 200 to 248), and a
// source that records its drags.
class ColumnDragSourceTest : public ::testing::Test {
protected:
    ColumnDragSourceTest()
    {
        top.resize(400, 400);
        auto* layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 200, 0, 0);
        browser = new ColumnBrowser;
        browser->setDelegate(&rows);
        layout->addWidget(browser);
        top.show();
        browser->loadColumnZero();
        // The rows are laid out where they are painted.
        QCoreApplication::processEvents();
        source = std::make_unique<ColumnDragSource>(browser, [this] { return selected; });
        source->startDrag = [this](ColumnBrowser&, QMimeData* data, const QPixmap& image, const QPoint&) {
            lists.push_back(data->data(UriList::mimeType));
            imageSize = image.size();
            delete data;
        };
    }

    void send(QEvent::Type type, QPointF at, const QWindow* window = nullptr)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, button, held, Qt::NoModifier);
        source->handle(window ? window : top.windowHandle(), event);
    }

    TwoRows rows;
    QWidget top;
    ColumnBrowser* browser = nullptr;
    std::unique_ptr<ColumnDragSource> source;
    std::vector<FileURL> selected {FileURL::fromPath(std::string("/tmp/a b\xFF.txt")), FileURL::fromPath(std::string("/tmp/dir"), true)};
    std::vector<QByteArray> lists;
    QSize imageSize;
};

TEST_F(ColumnDragSourceTest, ADragStartsOncePerPressAtFourPointsFromThePress)
{
    send(QEvent::MouseButtonPress, {100, 210});
    send(QEvent::MouseMove, {103.9, 210});
    // Measured from the press, not from the last move: 2.7 + 2.7 in steps is still 3.9 away.
    send(QEvent::MouseMove, {100, 213.9});
    EXPECT_TRUE(lists.empty());
    send(QEvent::MouseMove, {100, 214});
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.front(), UriList::write(selected));
    EXPECT_EQ(imageSize, QSize(32, 32));
    send(QEvent::MouseMove, {100, 340});
    EXPECT_EQ(lists.size(), 1u);

    // A new press may drag again; a release forgets the press.
    send(QEvent::MouseButtonPress, {100, 230});
    send(QEvent::MouseButtonRelease, {100, 230});
    send(QEvent::MouseMove, {100, 340});
    EXPECT_EQ(lists.size(), 1u);
    send(QEvent::MouseButtonPress, {100, 230});
    send(QEvent::MouseMove, {103, 233});
    EXPECT_EQ(lists.size(), 2u);
}

TEST_F(ColumnDragSourceTest, APressBelowTheRowsIsNoDragHandle)
{
    // The column's empty space, like its scroll bar, keeps its own use.
    send(QEvent::MouseButtonPress, {100, 300});
    send(QEvent::MouseMove, {100, 220});
    send(QEvent::MouseMove, {300, 220});
    EXPECT_TRUE(lists.empty());
}

TEST_F(ColumnDragSourceTest, PressesOutsideTheBrowserOrInAnotherWindowNeverDrag)
{
    send(QEvent::MouseButtonPress, {100, 100});
    send(QEvent::MouseMove, {100, 350});
    QWindow other;
    send(QEvent::MouseButtonPress, {100, 210}, &other);
    send(QEvent::MouseMove, {100, 380}, &other);
    send(QEvent::MouseMove, {100, 380});
    EXPECT_TRUE(lists.empty());
    EXPECT_EQ(source->dragsStarted, 0);
}

TEST_F(ColumnDragSourceTest, AnEmptySelectionSpendsThePress)
{
    selected.clear();
    send(QEvent::MouseButtonPress, {100, 210});
    send(QEvent::MouseMove, {100, 220});
    selected.push_back(FileURL::fromPath(std::string("/tmp/late.txt")));
    send(QEvent::MouseMove, {100, 330});
    EXPECT_TRUE(lists.empty());
}

} // namespace
} // namespace qs
