#include "search/SidebarCellView.h"
#include "search/SidebarPaneFixture.h"
#include "support/UserInput.h"

#include <QImage>
#include <QLabel>

namespace qs {
namespace {

using test::SidebarPane;

// The part of the window's image that shows a rectangle of a widget inside it.
QImage windowPart(const QImage& window, const QWidget& widget, const QRect& rect)
{
    const qreal ratio = window.devicePixelRatio();
    const QPoint topLeft = widget.mapTo(widget.window(), rect.topLeft());
    return window.copy(QRectF(QPointF(topLeft) * ratio, QSizeF(rect.size()) * ratio).toRect());
}

QImage widgetPart(const QImage& image, const QRect& rect)
{
    const qreal ratio = image.devicePixelRatio();
    return image.copy(QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toRect());
}

class SidebarDrawing : public SidebarPane {
protected:
    // Every row shown in the viewport looks the same in a grab of the whole window as in a grab
    // of the viewport alone: its title, icon and triangle are drawn at the row itself.
    void expectRowsDrawnAtTheirRows()
    {
        QWidget* viewport = outline().viewport();
        const QImage window = test::user::grabWindow(viewport);
        const QImage alone = viewport->grab().toImage();
        int compared = 0;
        for (int row = 0; row < outline().numberOfRows(); ++row) {
            const QRect rect = outline().rectOfRow(row).intersected(viewport->rect());
            if (rect.height() < outline().rectOfRow(row).height())
                continue;
            const QString title = pane().sidebarSource->data(outline().itemAtRow(row), QString(), Qt::DisplayRole).toString();
            EXPECT_EQ(windowPart(window, *viewport, rect), widgetPart(alone, rect)) << title.toStdString();
            ++compared;
        }
        EXPECT_GE(compared, 6);
    }
    // Where the row's title is painted: after the icon, halfway down the row.
    QPoint titlePoint(OutlineItem item)
    {
        const QRect rect = outline().visualRect(outline().indexAt(outline().rectOfRow(outline().rowForItem(item)).center()));
        return QPoint(rect.left() + SidebarCellView::iconSize + SidebarCellView::iconToLabel + 8, rect.center().y());
    }
    void clickTitle(OutlineItem item)
    {
        const int row = outline().rowForItem(item);
        ASSERT_GE(row, 0);
        outline().scrollRowToVisible(row);
        test::user::click(outline().viewport(), titlePoint(item));
        settle();
    }
};

TEST_F(SidebarDrawing, EachTitleIsDrawnAtItsRowAndAClickOnItOpensThatRow)
{
    QWidget* window = outline().window();
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    expectRowsDrawnAtTheirRows();

    const struct {
        OutlineItem item;
        std::string folder;
    } rows[] = {
        {pane().trashNode.get(), trash.files()},
        {favorite(QStringLiteral("Desktop")), temp / "Home/Desktop"},
        {favorite(QStringLiteral("Documents")), temp / "Home/Documents"},
        {favorite(QStringLiteral("Home")), temp / "Home"},
        {pane().sidebarNodeSections[1].nodes.front().get(), "/"},
    };
    for (const auto& row : rows) {
        clickTitle(row.item);
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(pane().selectedSidebarNode(), row.item);
        EXPECT_EQ(pane().directory.path(), row.folder);
    }

    // The selected row's band and its title, drawn emphasized, are in the same place.
    clickTitle(favorite(QStringLiteral("Desktop")));
    ASSERT_EQ(selectedTitle(), QStringLiteral("Desktop"));
    expectRowsDrawnAtTheirRows();
}

TEST_F(SidebarDrawing, EverySectionTitleIsShownWhole)
{
    for (const auto& section : pane().sidebarNodeSections) {
        auto* cell = qobject_cast<SidebarHeaderCellView*>(pane().sidebarSource->viewFor(section.title));
        ASSERT_TRUE(cell);
        // The one cell draws every title, each at its row's size.
        cell->resize(outline().rectOfRow(outline().rowForItem(section.title)).size());
        EXPECT_EQ(cell->label->text(), *static_cast<const QString*>(section.title));
        EXPECT_GE(cell->label->width(), cell->label->sizeHint().width()) << cell->label->text().toStdString();
    }
    // A title asked for after a longer one still fits its own text, and the reverse.
    auto* cell = qobject_cast<SidebarHeaderCellView*>(pane().sidebarSource->viewFor(pane().sidebarNodeSections[2].title));
    const int tags = cell->label->width();
    cell = qobject_cast<SidebarHeaderCellView*>(pane().sidebarSource->viewFor(pane().sidebarNodeSections[1].title));
    EXPECT_GT(cell->label->width(), tags);
}

TEST_F(SidebarDrawing, TheInformationPanelTakesAtMostHalfTheColumn)
{
    QWidget* window = outline().window();
    window->resize(700, 360);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // A folder row picked in the sidebar shows its information under the rows.
    clickTitle(favorite(QStringLiteral("Documents")));
    QWidget* panel = pane().selectionInfoPanel;
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->isVisible());
    QWidget* column = pane().sidebarContainer;
    EXPECT_LE(panel->height(), column->height() / 2);
    EXPECT_GE(outline().height(), column->height() / 3);
}

} // namespace
} // namespace qs
