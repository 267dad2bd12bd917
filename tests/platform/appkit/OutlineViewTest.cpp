/*
 * Drives the outline view over a small tree in memory and checks rows, expansion, selection,
 * columns, header, mouse, keys, editing and painting. FakeOutline is both data source and
 * delegate: the view asks it for children and values and notifies it of changes, and it logs these
 * calls in order. The fixture joins the two before each test, and tests compare the taken log with
 * the shown names. Items are raw pointers to nodes, so a test that destroys nodes has to reload or
 * reopen their parent before it uses the rows again.
 */
#include "platform/appkit/OutlineView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QLineEdit>
#include <QStyleOptionHeader>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace qs {
namespace {

// A tree item that owns its children. They are held by unique_ptr so that a node keeps its address
// when the vector grows, as the view uses that address as the item.
struct Node {
    QString name;
    bool folder = false;
    std::vector<std::unique_ptr<Node>> children;

    // The returned pointer is borrowed and ends with this node's children, for instance when a
    // test clears them.
    Node* add(const QString& childName, bool isFolder = false)
    {
        children.push_back(std::make_unique<Node>(Node{childName, isFolder, {}}));
        return children.back().get();
    }
};

// The cast is valid because the items the view hands back came from FakeOutline::children. Null
// stands for the top level and must be handled by the caller.
const Node* node(OutlineItem item)
{
    return static_cast<const Node*>(item);
}

// A data source and delegate over a tree of Nodes that logs every call of the outline, with the
// item's shown expansion state at the time of each notification.
class FakeOutline : public OutlineDataSource, public OutlineDelegate {
public:
    FakeOutline()
    {
        // The tree is a (a1, a2 (a2x)), b, c, where c is a folder without children. Many row
        // numbers below rest on this order: with a and a2 open, a is 0, a1 is 1, a2 is 2, a2x is
        // 3, b is 4 and c is 5.
        a = root.add("a", true);
        a1 = a->add("a1");
        a2 = a->add("a2", true);
        a2x = a2->add("a2x");
        b = root.add("b");
        c = root.add("c", true);
    }

    std::vector<OutlineItem> children(OutlineItem item) override
    {
        const Node* parent = item ? node(item) : &root;
        // A question for the top level is not logged, so joining the view and reloading it leave
        // no such entries in front of what a test expects.
        if (item)
            log.push_back("children " + parent->name.toStdString());
        std::vector<OutlineItem> result;
        for (const auto& child : parent->children)
            result.push_back(child.get());
        return result;
    }
    bool isExpandable(OutlineItem item) override { return node(item)->folder; }
    QVariant data(OutlineItem item, const QString& column, int role) override
    {
        if (role == Qt::DisplayRole)
            return column == "name" ? node(item)->name : QStringLiteral("–");
        // A role of the test's own. It answers with column and name, such as "size/b", to show
        // that role and column reach the data source unchanged.
        if (role == Qt::UserRole + 7)
            return column + "/" + node(item)->name;
        return {};
    }
    bool isEditable(OutlineItem, const QString& column) override { return column == "name"; }
    bool setValue(OutlineItem item, const QString& column, const QVariant& value) override
    {
        log.push_back("set " + column.toStdString() + " " + value.toString().toStdString());
        // Items are handed out as const pointers, but the nodes themselves are not const, so the
        // cast is allowed.
        const_cast<Node*>(node(item))->name = value.toString();
        return true;
    }

    void outlineItemWillExpand(OutlineItem item) override
    {
        // Logged before the hook runs, so the entry shows the state before the test changes
        // anything.
        log.push_back(state("will", item));
        if (onWillExpand)
            onWillExpand(item);
    }
    void outlineItemDidExpand(OutlineItem item) override { log.push_back(state("did", item)); }
    void outlineItemDidCollapse(OutlineItem item) override { log.push_back(state("collapsed", item)); }
    void outlineSortDescriptorsDidChange() override { ++sortChanges; }
    void outlineSelectionDidChange() override { ++selectionChanges; }

    // Asks the view at the moment of the call, giving for example "will a (shown closed)". The
    // view pointer must be set by then.
    std::string state(const char* what, OutlineItem item) const
    {
        return std::string(what) + " " + node(item)->name.toStdString()
            + (view->isItemExpanded(item) ? " (shown open)" : " (shown closed)");
    }

    // Empties the log as it returns it, so each check covers the calls since the one before.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    Node root;
    Node* a = nullptr;
    Node* a1 = nullptr;
    Node* a2 = nullptr;
    Node* a2x = nullptr;
    Node* b = nullptr;
    Node* c = nullptr;
    OutlineView* view = nullptr;
    std::vector<std::string> log;
    std::function<void(OutlineItem)> onWillExpand;
    int sortChanges = 0;
    int selectionChanges = 0;
};

class OutlineViewTest : public ::testing::Test {
protected:
    OutlineViewTest()
    {
        // Set before the view learns of its delegate, because state() reads through this pointer
        // on a notification.
        fake.view = &view;
        // The two numbers are the width and the minimum width; ColumnsByIdentifier relies on the
        // 40 given to size.
        view.addTableColumn("name", "Name", 200, 80);
        view.addTableColumn("size", "Size", 100, 40, Qt::AlignRight);
        view.setDataSource(&fake);
        view.setOutlineDelegate(&fake);
        view.resize(500, 400);
    }

    void show()
    {
        view.show();
        // A failed ASSERT here leaves this helper only; the calling test runs on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    std::vector<QString> shownNames() const
    {
        std::vector<QString> names;
        for (int row = 0; row < view.numberOfRows(); ++row)
            names.push_back(node(view.itemAtRow(row))->name);
        return names;
    }

    // The middle of the disclosure triangle of a shown row.
    QPoint trianglePoint(int row) const
    {
        // The view gives items, but the rectangle needs a model index. The loop climbs from the
        // item to the top and collects its position at each level, so a2 gives {0, 1}; the path is
        // then followed down through the model.
        const OutlineItem item = view.itemAtRow(row);
        QModelIndex index;
        std::vector<int> path;
        for (OutlineItem at = item; at; at = view.parentForItem(at)) {
            const OutlineItem parent = view.parentForItem(at);
            const Node* parentNode = parent ? node(parent) : &fake.root;
            for (size_t i = 0; i < parentNode->children.size(); ++i) {
                if (parentNode->children[i].get() == at)
                    path.insert(path.begin(), int(i));
            }
        }
        for (const int position : path)
            index = view.model()->index(position, 0, index);
        const QRect rect = view.visualRect(index);
        // The triangle sits in the indentation just left of the cell, so its middle is half an
        // indentation before the cell's left edge.
        return QPoint(rect.left() - view.indentation() / 2, rect.center().y());
    }

    QPoint cellPoint(int row) const
    {
        QModelIndex index;
        // Steps down through the shown rows from the first, so row counts open children too,
        // unlike the row of a model index, which counts within its parent.
        for (int shown = 0; shown <= row; ++shown)
            index = shown == 0 ? view.model()->index(0, 0) : view.indexBelow(index);
        return view.visualRect(index).center();
    }

    // Declared before the view, so the view is destroyed first, while its data source and delegate
    // still exist.
    FakeOutline fake;
    OutlineView view;
};

using Names = std::vector<QString>;

TEST_F(OutlineViewTest, RowsCountChildrenOfExpandedItemsOnly)
{
    EXPECT_EQ(shownNames(), (Names{"a", "b", "c"}));
    view.expandItem(fake.a);
    view.expandItem(fake.a2);
    EXPECT_EQ(shownNames(), (Names{"a", "a1", "a2", "a2x", "b", "c"}));
    EXPECT_EQ(view.rowForItem(fake.a2x), 3);
    EXPECT_EQ(view.levelForRow(3), 2);
    EXPECT_EQ(view.levelForRow(4), 0);
    EXPECT_EQ(view.parentForItem(fake.a2x), fake.a2);
    EXPECT_EQ(view.parentForItem(fake.b), nullptr);
    // Six rows are numbered 0 to 5, so 6 is just past the end: null for an item, and -1 for the
    // level of a row that does not exist.
    EXPECT_EQ(view.itemAtRow(6), nullptr);
    EXPECT_EQ(view.levelForRow(-1), -1);

    view.collapseItem(fake.a);
    EXPECT_EQ(shownNames(), (Names{"a", "b", "c"}));
    EXPECT_EQ(view.rowForItem(fake.a2x), -1) << "below a collapsed item";
    EXPECT_TRUE(view.isItemExpanded(fake.a2)) << "a hidden item keeps its own state";
    // One call brings back a2x as well, because a2 kept its open state while it was hidden.
    view.expandItem(fake.a);
    EXPECT_EQ(shownNames(), (Names{"a", "a1", "a2", "a2x", "b", "c"}));

    view.reloadData();
    EXPECT_EQ(shownNames(), (Names{"a", "b", "c"}));
    EXPECT_FALSE(view.isItemExpanded(fake.a)) << "a reload forgets expanded state";
    EXPECT_EQ(view.rowForItem(fake.a1), -1);
}

// With nothing open the rows are the top level itself; children loaded under a folder that
// was closed again, or under an open folder that has none, are no rows.
TEST_F(OutlineViewTest, RowsOfATopLevelWithClosedFolders)
{
    view.expandItem(fake.a);
    view.collapseItem(fake.a);
    view.expandItem(fake.c); // open, but empty
    EXPECT_EQ(shownNames(), (Names{"a", "b", "c"}));
    EXPECT_EQ(view.numberOfRows(), 3);
    EXPECT_EQ(view.rowForItem(fake.c), 2);
    EXPECT_EQ(view.rowForItem(fake.a1), -1) << "loaded below a closed folder";
    EXPECT_EQ(view.parentForItem(fake.a1), fake.a);
    EXPECT_EQ(view.levelForRow(2), 0);
    EXPECT_EQ(view.levelForRow(3), -1);
    EXPECT_EQ(view.itemAtRow(3), nullptr);
    // Rows 0 and 2 are a and c. Opening a below puts a1 and a2 in between, so c moves from row 2
    // to row 4 and its selection goes with it.
    view.selectRows({0, 2}, false);
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{0, 2}));

    view.expandItem(fake.a);
    EXPECT_EQ(shownNames(), (Names{"a", "a1", "a2", "b", "c"}));
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{0, 4})) << "the selection follows its items";
    EXPECT_EQ(view.rowForItem(fake.a1), 1);
}

TEST_F(OutlineViewTest, EveryExpansionAsksFreshChildrenAfterWillExpand)
{
    // Adds one child on each notification, c1 first and c2 on the second opening. The new child
    // can appear in the same expansion only if the children are asked for after this call.
    fake.onWillExpand = [this](OutlineItem item) {
        if (item == fake.c)
            fake.c->add(QStringLiteral("c%1").arg(fake.c->children.size() + 1));
    };
    view.expandItem(fake.c);
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will c (shown closed)", "children c", "did c (shown open)"}));
    EXPECT_EQ(shownNames(), (Names{"a", "b", "c", "c1"}));

    view.expandItem(fake.c);
    EXPECT_TRUE(fake.takeLog().empty()) << "an expanded item is not expanded again";

    view.collapseItem(fake.c);
    EXPECT_EQ(fake.takeLog(), (std::vector<std::string>{"collapsed c (shown closed)"}));
    view.expandItem(fake.c);
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will c (shown closed)", "children c", "did c (shown open)"}));
    EXPECT_EQ(shownNames(), (Names{"a", "b", "c", "c1", "c2"}));

    view.expandItem(fake.b);
    EXPECT_TRUE(fake.takeLog().empty()) << "an item that is not expandable";
}

TEST_F(OutlineViewTest, EmptyFolderShowsTriangleUntilExpanded)
{
    fake.c->children.clear();
    const QModelIndex c = view.model()->index(2, 0);
    // Before c is opened, the view has just isExpandable to go by and must offer a triangle. Once
    // opened and found empty, the item stays expanded but reports no children.
    EXPECT_TRUE(view.model()->hasChildren(c));
    view.expandItem(fake.c);
    // The index is fetched again, since a QModelIndex is not meant to be kept across changes to
    // the model.
    EXPECT_FALSE(view.model()->hasChildren(view.model()->index(2, 0)));
    EXPECT_TRUE(view.isItemExpanded(fake.c));
    EXPECT_EQ(view.numberOfRows(), 3);
}

TEST_F(OutlineViewTest, ExpandAndCollapseChildrenRecurse)
{
    // Opens the parent completely before the folder inside it, so a2 is announced only after a is
    // shown open. Collapsing also starts with the parent.
    view.expandItem(fake.a, true);
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will a (shown closed)", "children a", "did a (shown open)", "will a2 (shown closed)",
            "children a2", "did a2 (shown open)"}));
    view.collapseItem(fake.a, true);
    EXPECT_EQ(fake.takeLog(), (std::vector<std::string>{"collapsed a (shown closed)", "collapsed a2 (shown closed)"}));
    EXPECT_FALSE(view.isItemExpanded(fake.a2));
    // A null item stands for the top level, so the folders below it are opened too.
    view.expandItem(nullptr, true);
    EXPECT_EQ(shownNames(), (Names{"a", "a1", "a2", "a2x", "b", "c"}));
}

TEST_F(OutlineViewTest, UserClicksAndKeysGoThroughTheSameSequence)
{
    show();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, trianglePoint(0));
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will a (shown closed)", "children a", "did a (shown open)"}));
    EXPECT_EQ(shownNames(), (Names{"a", "a1", "a2", "b", "c"}));
    EXPECT_TRUE(view.selectedRows().empty()) << "a click on the triangle does not select";

    // Row 2 is a2 now that a is open.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, trianglePoint(2));
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will a2 (shown closed)", "children a2", "did a2 (shown open)"}));
    // Closes a alone. a2 keeps its open state, which decides what the asterisk key finds further
    // down.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, trianglePoint(0));
    EXPECT_EQ(fake.takeLog(), (std::vector<std::string>{"collapsed a (shown closed)"}));

    view.selectRows({2}, false); // c
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will c (shown closed)", "children c", "did c (shown open)"}));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(fake.takeLog(), (std::vector<std::string>{"collapsed c (shown closed)"}));
    // From c at row 2, two steps up lead to a at row 0, the item the asterisk opens together with
    // what lies below it.
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Asterisk);
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will a (shown closed)", "children a", "children a2", "did a (shown open)"}))
        << "a2 is still open from before: its children are asked again, without notifications";
    EXPECT_EQ(shownNames(), (Names{"a", "a1", "a2", "a2x", "b", "c"}));

    // The view's own slots (drag auto-expansion, accessibility) still notify.
    view.collapse(view.model()->index(0, 0));
    EXPECT_EQ(fake.takeLog(), (std::vector<std::string>{"collapsed a (shown closed)"}));
    view.expand(view.model()->index(0, 0));
    // The slot has already opened the item when the notice is sent, so "will" is logged as shown
    // open, unlike the clicks and keys above.
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will a (shown open)", "children a", "children a2", "did a (shown open)"}));
}

TEST_F(OutlineViewTest, ReloadItemAfterChildrenWereReplaced)
{
    show();
    view.expandItem(fake.a);
    view.expandItem(fake.a2);
    // Rows 3 and 4 are a2x and b: one item that is about to be destroyed and one that remains.
    view.selectRows({3, 4}, false); // a2x, b
    fake.takeLog();

    // The data source destroys a's children and makes new ones.
    fake.a->children.clear();
    // From here until the reload the view still holds the addresses of destroyed nodes, and
    // fake.a1, fake.a2 and fake.a2x dangle for the rest of the test.
    Node* fresh = fake.a->add("fresh", true);
    fresh->add("inner");
    fake.a->add("other");
    view.reloadItem(fake.a, true);
    // Only a is asked: fresh is a folder but new and closed, so its children are not wanted yet.
    EXPECT_EQ(fake.takeLog(), (std::vector<std::string>{"children a"}));
    EXPECT_TRUE(view.isItemExpanded(fake.a));
    EXPECT_EQ(shownNames(), (Names{"a", "fresh", "other", "b", "c"}));
    // The rows are now a, fresh, other, b, so b went from 4 to 3, and the destroyed a2x has left
    // the selection.
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{3})) << "b stays selected";
    // Painting visits the shown rows, so an item left over from the destroyed children would be
    // used here.
    view.repaint();
    QCoreApplication::processEvents();

    view.expandItem(fresh);
    EXPECT_EQ(shownNames(), (Names{"a", "fresh", "inner", "other", "b", "c"}));
    // Reloading a collapsed item forgets its children until it opens again.
    view.collapseItem(fake.a);
    fake.a->children.clear();
    fake.a->add("last");
    // The item is closed, so its new child has to turn up at the next expansion and not in rows
    // shown now.
    view.reloadItem(fake.a, true);
    fake.takeLog();
    view.expandItem(fake.a);
    EXPECT_EQ(shownNames(), (Names{"a", "last", "b", "c"}));
    view.repaint();
    QCoreApplication::processEvents();
}

TEST_F(OutlineViewTest, ReexpansionDropsStaleGrandchildren)
{
    view.expandItem(fake.a);
    view.expandItem(fake.a2);
    view.collapseItem(fake.a);
    // While a is closed, a2's folder changes; re-opening a re-reads the open branch below it.
    fake.a2->children.clear();
    // The view last saw a2x here, which is destroyed by now. Since a2 was left open, opening a
    // must ask a2 again before it shows its rows.
    fake.a2->add("new");
    view.expandItem(fake.a);
    EXPECT_EQ(shownNames(), (Names{"a", "a1", "a2", "new", "b", "c"}));

    // A closed folder below a re-opened one is forgotten: its old children are never shown.
    view.collapseItem(fake.a2);
    view.collapseItem(fake.a);
    fake.a2->children.clear();
    fake.a2->add("newer");
    view.expandItem(fake.a);
    fake.takeLog();
    // The log must hold "children a2" again, which proves that the view did not reuse what it had
    // loaded before a2 was closed.
    view.expandItem(fake.a2);
    EXPECT_EQ(fake.takeLog(),
        (std::vector<std::string>{"will a2 (shown closed)", "children a2", "did a2 (shown open)"}));
    EXPECT_EQ(shownNames(), (Names{"a", "a1", "a2", "newer", "b", "c"}));
}

// Which way the header's sort arrow points, as drawn: up when its topmost line of ink is
// narrower than its lowest (the apex on top), down for the reverse; empty when nothing is drawn.
std::optional<bool> arrowPointsUp(QHeaderView& header, int column)
{
    const QImage drawn = header.grab().toImage();
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.rect = QRect(header.sectionViewportPosition(column), 0, header.sectionSize(column), header.height());
    // The same mapping QHeaderView uses: ascending order goes with SortDown in the style option.
    option.sortIndicator = header.sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                            : QStyleOptionHeader::SortUp;
    option.state |= QStyle::State_Horizontal;
    // Widened by two pixels on each side in case the arrow is drawn past its rectangle, then cut
    // to the image so that no pixel outside is read.
    const QRect arrow = header.style()->subElementRect(QStyle::SE_HeaderArrow, &option, &header)
                            .adjusted(-2, -2, 2, 2)
                            .intersected(drawn.rect());
    std::vector<int> spans;
    for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
        // -1 means that no dark pixel was met in this line; such lines add no span. Otherwise the
        // span runs from the leftmost to the rightmost dark pixel.
        int left = -1, right = -1;
        for (int x = arrow.left(); x <= arrow.right(); ++x)
            if (drawn.pixelColor(x, y).lightness() < 140) {
                left = left < 0 ? x : left;
                right = x;
            }
        if (left >= 0)
            spans.push_back(right - left);
    }
    // One line of ink, or equal widths at both ends, shows no direction. Spans of 0, 2, 4, 6 from
    // top to bottom would give 0 < 6, an arrow that points up.
    if (spans.size() < 2 || spans.front() == spans.back())
        return std::nullopt;
    return spans.front() < spans.back();
}

TEST_F(OutlineViewTest, TheSortArrowPointsUpForAscendingAndDownForDescending)
{
    show();
    // The third round shows that the arrow also turns back after it was reversed.
    for (const bool ascending : {true, false, true}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        view.setIndicator(QString("size"), ascending);
        EXPECT_EQ(arrowPointsUp(*view.header(), 1), std::optional<bool>(ascending));
    }
}

TEST_F(OutlineViewTest, HeaderClicksSetDescriptors)
{
    show();
    QHeaderView* header = view.header();
    auto clickColumn = [&](int column) {
        // Aims at the middle of the section, since a press near its edge would start a resize
        // instead of a click.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    // The first click on a column sorts ascending, and each further click on the same column
    // reverses it. Moving to name starts with ascending again, and just the newest descriptor is
    // kept.
    const std::vector<std::pair<int, SortDescriptor>> clicks = {
        {1, {"size", true}}, {1, {"size", false}}, {1, {"size", true}}, {0, {"name", true}}, {0, {"name", false}}};
    int expectedChanges = 0;
    for (const auto& [column, expected] : clicks) {
        clickColumn(column);
        EXPECT_EQ(view.sortDescriptors(), std::vector<SortDescriptor>{expected});
        EXPECT_EQ(fake.sortChanges, ++expectedChanges);
        EXPECT_EQ(header->sortIndicatorSection(), -1) << "the arrow moves only with setIndicator";
    }

    view.setIndicator(QString("size"), false);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(fake.sortChanges, expectedChanges) << "setIndicator is silent";
    // Still the result of the last click: the arrow and the descriptors are set separately.
    EXPECT_EQ(view.sortDescriptors(), (std::vector<SortDescriptor>{{"name", false}}));
    clickColumn(0);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    view.setIndicator(std::nullopt, true);
    EXPECT_EQ(header->sortIndicatorSection(), -1);

    view.setSortDescriptors({{"size", false}});
    // Two more than after the loop: the click on name and this call each notify once, while both
    // setIndicator calls add nothing.
    EXPECT_EQ(fake.sortChanges, expectedChanges + 2);
    EXPECT_EQ(header->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");
    // Masked because the alignment may carry vertical flags besides the horizontal ones.
    EXPECT_EQ(header->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
        int(Qt::AlignRight));
}

TEST_F(OutlineViewTest, DraggingAHeaderSectionMovesItWithoutSorting)
{
    view.addTableColumn("kind", "Kind", 100, 40);
    show();
    QHeaderView* header = view.header();
    const int y = header->height() / 2;
    // The drag starts 20 pixels into kind and ends 10 pixels into size, well past the middle of
    // size, where the two sections change places.
    const QPoint from(header->sectionViewportPosition(2) + 20, y);
    const int to = header->sectionViewportPosition(1) + 10;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
    for (int x = from.x(); x >= to; x -= 10) {
        const QPoint at(x, y);
        // Built by hand so that the event carries the held left button; QHeaderView gives up a
        // drag when a move arrives without one.
        QMouseEvent move(QEvent::MouseMove, at, header->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
    }
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(to, y));
    EXPECT_EQ(view.tableColumns(), (std::vector<QString>{"name", "kind", "size"}));
    EXPECT_TRUE(view.sortDescriptors().empty());
    EXPECT_EQ(fake.sortChanges, 0);
}

TEST_F(OutlineViewTest, ReplacedHeaderKeepsColumnsAndClicks)
{
    view.setTableColumnWidth("size", 120);
    // Changes just the visual order. Logical numbers stay, name 0 and size 1, and the section
    // checks below use those.
    view.moveTableColumn("size", 0);
    view.setIndicator(QString("name"), true);
    // The new header knows nothing of the columns, so order, width and arrow have to be carried
    // over to it, and its clicks connected again.
    view.setHeaderView(new QHeaderView(Qt::Horizontal));
    show();
    EXPECT_EQ(view.tableColumns(), (std::vector<QString>{"size", "name"}));
    EXPECT_EQ(view.header()->sectionSize(1), 120);
    EXPECT_EQ(view.header()->sortIndicatorSection(), 0);
    // Ten pixels into size, which now stands leftmost; its first click sorts ascending.
    const int x = view.header()->sectionViewportPosition(1) + 10;
    QTest::mouseClick(view.header()->viewport(), Qt::LeftButton, {}, QPoint(x, view.header()->height() / 2));
    EXPECT_EQ(view.sortDescriptors(), (std::vector<SortDescriptor>{{"size", true}}));
}

TEST_F(OutlineViewTest, ColumnsByIdentifier)
{
    EXPECT_EQ(view.columnIndex("size"), 1);
    EXPECT_EQ(view.columnIndex("kind"), -1);
    view.setTableColumnWidth("size", 10);
    EXPECT_EQ(view.tableColumnWidth("size"), 40) << "never below the minimum width";
    view.setTableColumnHidden("size", true);
    EXPECT_TRUE(view.isTableColumnHidden("size"));
    view.setTableColumnWidth("size", 90);
    EXPECT_EQ(view.tableColumnWidth("size"), 90) << "a hidden column keeps its width";
    view.setTableColumnHidden("size", false);
    // QTreeView reports a width of 0 for a hidden column, so this is read once the column is back.
    EXPECT_EQ(view.columnWidth(1), 90);
    view.setColumnTitle("name", "Title");
    EXPECT_EQ(view.columnTitle("name"), "Title");
    EXPECT_EQ(view.model()->index(1, 1).data(Qt::UserRole + 7).toString(), "size/b") << "custom roles pass through";
}

TEST_F(OutlineViewTest, SelectionByRows)
{
    view.expandItem(fake.a);
    // The rows are a, a1, a2, b, c, numbered 0 to 4.
    view.selectRows({1, 3}, false); // a1 and b: rows under two parents
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{1, 3}));
    EXPECT_GT(fake.selectionChanges, 0);
    // With true the rows are added to the selection, so {1, 3} becomes {1, 2, 3}; with false they
    // replace it.
    view.selectRows({2}, true);
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{1, 2, 3}));
    view.selectRows({4}, false);
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{4}));
    view.deselectAll();
    EXPECT_TRUE(view.selectedRows().empty());
}

TEST_F(OutlineViewTest, DoubleClickRunsDoubleActionWithoutExpanding)
{
    show();
    int calls = 0;
    // Differs from -1, which stands for no row, so an action that never ran can be told from one
    // that ran off the rows.
    int rowSeen = -2;
    view.doubleAction = [&] {
        ++calls;
        // Read inside the action, because the clicked row must already be set when the action
        // runs.
        rowSeen = view.clickedRow();
    };
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cellPoint(0));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rowSeen, 0);
    EXPECT_FALSE(view.isItemExpanded(fake.a));

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cellPoint(1));
    EXPECT_EQ(view.clickedRow(), 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, view.viewport()->height() - 5));
    EXPECT_EQ(view.clickedRow(), -1) << "below the last row";
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, view.viewport()->height() - 5));
    EXPECT_EQ(calls, 1) << "not on a row";
}

TEST_F(OutlineViewTest, EditCellWritesThroughTheDataSource)
{
    show();
    view.editCell(1, "size");
    EXPECT_EQ(view.findChild<QLineEdit*>(), nullptr) << "the size column is not editable";
    view.editCell(1, "name");
    auto* editor = view.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The data source answers nothing for the edit role, so this text has to come from the display
    // role.
    EXPECT_EQ(editor->text(), "b");
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits through a queued call
    EXPECT_EQ(fake.b->name, "renamed");
}

TEST_F(OutlineViewTest, HundredThousandRoots)
{
    constexpr int count = 100'000;
    // Destroys the fixture's nodes, so fake.a, fake.b and the others must not be used in this test
    // after this.
    fake.root.children.clear();
    for (int i = 0; i < count; ++i)
        fake.root.add(QString::number(i), i % 2 == 0);
    view.reloadData();
    show();
    EXPECT_EQ(view.numberOfRows(), count);
    EXPECT_EQ(view.itemAtRow(count - 1), fake.root.children.back().get());
    view.selectRows({count - 2}, false);
    // Without scrolling, the row would lie outside the viewport and rowAt below could not find it
    // by its position.
    view.scrollRowToVisible(count - 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.selectedRows(), (std::vector<int>{count - 2}));
    EXPECT_EQ(view.rowAt(view.visualRect(view.model()->index(count - 2, 0)).center()), count - 2);
}

// A large reload is laid out in a turn of its own and painted once it is: its rows appear,
// whether the view was shown at the time or is shown later.
TEST_F(OutlineViewTest, LargeReloadIsPaintedOnceLaidOut)
{
    const auto showsRows = [this] {
        const QImage image = view.viewport()->grab().toImage();
        // Takes the bottom right pixel as the background and looks for a pixel that differs within
        // the height of the first row. If that row has no rectangle yet, its bottom is -1, the
        // loop does not run, and the answer is false.
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        const int rowBottom = view.visualRect(view.model()->index(0, 0)).bottom();
        for (int y = 0; y <= rowBottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    };
    show();
    fake.root.children.clear(); // the outline is told at once, before any event runs
    for (int i = 0; i < 20'000; ++i)
        fake.root.add(QStringLiteral("row %1").arg(i));
    view.reloadData();
    // Gives the event loop the turn in which the rows are laid out and painted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(showsRows());

    view.hide();
    // Reloaded while hidden, and the events run before the view is shown, so the rows must still
    // be there on the later show.
    view.reloadData();
    QCoreApplication::processEvents();
    show();
    EXPECT_TRUE(showsRows());
}

} // namespace
} // namespace qs
