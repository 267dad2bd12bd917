// The band of a drag on empty space in the icon grid and the gallery's strip, driven with the
// pointer: it selects exactly the items it covers, whichever way it is dragged.
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"
#include "views/FileCollectionView.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace qs {
namespace {

namespace user = test::user;

class SelectionBandTest : public ::testing::Test {
protected:
    SelectionBandTest()
    {
        for (int i = 0; i < 14; ++i)
            temp.write("Docs/file-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "text");
    }

    void launch()
    {
        launched = std::make_unique<test::LaunchedPane>(temp / "Docs");
        TabGroup* group = pane().window()->tabGroup();
        group->resize(1000, 700);
        group->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        launched->settle();
    }
    BrowserWindowController& pane() { return launched->pane(); }

    std::set<std::string> selectedNames()
    {
        std::set<std::string> names;
        for (const FileURL& url : pane().selectedURLs())
            names.insert(url.lastPathComponent());
        return names;
    }
    std::set<std::string> namesOf(const std::set<int>& numbers)
    {
        std::set<std::string> names;
        for (int number : numbers)
            names.insert(pane().items[size_t(number)].url.lastPathComponent());
        return names;
    }

    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
};

// A block of items is swept from each of its four corners to the opposite one: from the gap
// outside the first corner to the gap outside the last (ending on empty space) or to the middle
// of the last corner's item (ending on an item). Shift and Ctrl add the block to what was
// selected before; without them the block alone is selected.
TEST_F(SelectionBandTest, ABandSelectsExactlyTheItemsItCoversInEveryDirection)
{
    launch();
    enum class End { onEmptySpace, onAnItem };
    struct View {
        const char* name;
        int modeKey;
    };
    for (const View& shown : {View {"icon grid", Qt::Key_1}, View {"filmstrip", Qt::Key_4}}) {
        SCOPED_TRACE(shown.name);
        user::key(shown.modeKey, Qt::ControlModifier, pane().window()->tabGroup());
        launched->settle();
        FileCollectionView& view = pane().viewMode == ViewMode::icons ? *pane().iconCollectionView : *pane().galleryFilmstrip;
        QWidget* viewport = view.viewport();
        const CollectionFlowLayout& layout = view.collectionViewLayout();
        // The block: two items on each of two lines of the grid, three items of the strip's line.
        const int count = int(pane().items.size());
        int perLine = 1;
        while (perLine < count && view.frameForItem(perLine).top() == view.frameForItem(0).top())
            ++perLine;
        const bool grid = layout.scrollDirection == Qt::Vertical;
        ASSERT_GE(perLine, 5);
        const int first = grid ? 1 : 2;
        const int last = grid ? perLine + 2 : 4;
        const auto numberAt = [&](int line, int position) { return line * perLine + position; };
        std::set<int> block;
        for (int line = first / perLine; line <= last / perLine; ++line)
            for (int position = first % perLine; position <= last % perLine; ++position)
                block.insert(numberAt(line, position));
        ASSERT_EQ(block.size(), grid ? 4u : 3u);
        // Its corners, halfway across the gaps around it (the strip's line has only its insets
        // above and below), and the item in each corner.
        const QRect from = view.frameForItem(first);
        const QRect to = view.frameForItem(last);
        const int across = layout.interItemSpacing / 2 + 1;
        const int above = grid ? layout.lineSpacing / 2 + 1 : layout.sectionInsets.top() / 2 + 1;
        const QRect outside = QRect(from.topLeft(), to.bottomRight()).adjusted(-across, -above, across, above);
        struct Corner {
            const char* name;
            QPoint point;
            int item;
        };
        const Corner topLeft {"top left", outside.topLeft(), first};
        const Corner topRight {"top right", outside.topRight(), numberAt(first / perLine, last % perLine)};
        const Corner bottomLeft {"bottom left", outside.bottomLeft(), numberAt(last / perLine, first % perLine)};
        const Corner bottomRight {"bottom right", outside.bottomRight(), last};
        const std::pair<Corner, Corner> sweeps[] = {
            {topLeft, bottomRight}, {bottomRight, topLeft}, {topRight, bottomLeft}, {bottomLeft, topRight}};

        for (const auto& [start, finish] : sweeps)
            for (const End end : {End::onEmptySpace, End::onAnItem})
                for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                         Qt::KeyboardModifiers(Qt::ControlModifier)}) {
                    SCOPED_TRACE(testing::Message() << "from the " << start.name << " corner" << (end == End::onAnItem ? ", ending on an item" : ", ending on empty space")
                                                    << ", modifiers " << int(modifiers));
                    // Item 0 and the block's first item are selected before.
                    user::click(viewport, view.frameForItem(0).center());
                    user::click(viewport, view.frameForItem(first).center(), Qt::LeftButton, Qt::ControlModifier);
                    launched->settle();
                    ASSERT_EQ(selectedNames(), namesOf({0, first}));

                    const QPoint pressAt = start.point;
                    const QPoint releaseAt = end == End::onAnItem ? view.frameForItem(finish.item).center() : finish.point;
                    ASSERT_FALSE(view.indexAt(pressAt).isValid());
                    ASSERT_EQ(view.indexAt(releaseAt).isValid(), end == End::onAnItem);

                    user::press(viewport, pressAt, Qt::LeftButton, modifiers);
                    for (const double step : {0.25, 0.5, 0.75, 1.0})
                        user::move(viewport, pressAt + (releaseAt - pressAt) * step, Qt::LeftButton);
                    user::release(viewport, releaseAt, Qt::LeftButton, modifiers);
                    launched->settle();

                    std::set<int> expected = block;
                    if (modifiers != Qt::NoModifier)
                        expected.insert(0);
                    EXPECT_EQ(selectedNames(), namesOf(expected));
                }
    }
}

// A band dragged below the grid's edge scrolls the grid while the pointer stays there, and
// takes in the items that come into sight under it.
TEST_F(SelectionBandTest, ABandHeldPastTheEdgeScrollsAndTakesInWhatComesIntoSight)
{
    for (int i = 14; i < 100; ++i)
        temp.write("Docs/file-" + std::to_string(i) + ".txt", "text");
    launch();
    user::key(Qt::Key_1, Qt::ControlModifier, pane().window()->tabGroup());
    launched->settle();
    FileCollectionView& view = *pane().iconCollectionView;
    QWidget* viewport = view.viewport();
    const CollectionFlowLayout& layout = view.collectionViewLayout();
    const int count = int(pane().items.size());
    ASSERT_GT(view.frameForItem(count - 1).bottom(), viewport->height()) << "the grid scrolls";
    ASSERT_EQ(view.verticalScrollBar()->value(), 0);
    int perLine = 1;
    while (view.frameForItem(perLine).top() == view.frameForItem(0).top())
        ++perLine;

    // From the gap before the first item down past the bottom edge, across the first two
    // columns.
    const QPoint pressAt = view.frameForItem(0).topLeft() - QPoint(layout.interItemSpacing / 2 + 1, layout.lineSpacing / 2 + 1);
    ASSERT_FALSE(view.indexAt(pressAt).isValid());
    // Far enough below that the grid scrolls at its full pace.
    const QPoint below(view.frameForItem(1).center().x(), viewport->height() + 80);
    user::press(viewport, pressAt, Qt::LeftButton);
    user::move(viewport, (pressAt + below) / 2, Qt::LeftButton);
    user::move(viewport, below, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum()
            && selectedNames().count(pane().items[size_t((count - 1) / perLine * perLine)].url.lastPathComponent());
    }, 20000));
    user::release(viewport, below, Qt::LeftButton);
    launched->settle();

    std::set<int> firstTwoColumns;
    for (int number = 0; number < count; ++number)
        if (number % perLine <= 1)
            firstTwoColumns.insert(number);
    EXPECT_EQ(selectedNames(), namesOf(firstTwoColumns));
    // Once released, the grid stays where it is.
    const int scrolled = view.verticalScrollBar()->value();
    QTest::qWait(100);
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
}

} // namespace
} // namespace qs
