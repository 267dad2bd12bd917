#pragma once

#include "platform/foundation/FileURL.h"

#include <QAbstractItemView>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QDrag;
class QPainter;

namespace qs {

class CollectionView;

// One shown item of a collection view: a record that the view paints in the item's cell. A
// view keeps records only for the items in sight; an item that leaves the viewport is handed
// prepareForReuse() and kept for the next index that comes into sight, so a folder of any
// size costs as many records as fit on the screen.
class CollectionViewItem {
public:
    virtual ~CollectionViewItem() = default;

    bool isSelected() const { return m_selected; }
    // The view sets it when the selection changes; subclasses recolour themselves.
    virtual void setSelected(bool selected) { m_selected = selected; }
    // The item leaves the screen: drop whatever it waited for.
    virtual void prepareForReuse() { }
    // The view's palette or style changed (light and dark appearance).
    virtual void appearanceChanged() { }
    // Draws the item into its cell (viewport coordinates).
    virtual void paint(QPainter& painter, const QRect& cell, const QPalette& palette) const = 0;

    // The view that holds the item (none while it waits in the reuse pool).
    CollectionView* collectionView() const { return m_view; }
    // The item number the item shows; -1 while it is in the reuse pool.
    int index() const { return m_index; }
    // Asks the view to draw the item again (nothing while it is not shown).
    void setNeedsDisplay() const;

private:
    friend class CollectionView;
    CollectionView* m_view = nullptr;
    QString m_identifier;
    int m_index = -1;
    bool m_selected = false;
};

// What a collection view asks of the object that owns its items. One section; item numbers
// count from 0.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItems(CollectionView& view) = 0;
    // A configured item for the index, made with view.makeItem(); an index outside the items
    // is answered with the made item, unconfigured.
    virtual CollectionViewItem* itemForRepresentedObjectAt(CollectionView& view, int index) = 0;
    // Whether the items may be dragged out; refused by default.
    virtual bool canDragItemsAt(CollectionView& view, const std::vector<int>& indexes)
    {
        (void)view;
        (void)indexes;
        return false;
    }
    // The file an item puts on the pasteboard when dragged; nothing leaves the item out.
    virtual std::optional<FileURL> pasteboardWriterForItemAt(CollectionView& view, int index)
    {
        (void)view;
        (void)index;
        return std::nullopt;
    }
};

// A fixed-cell flow layout: items in lines across the scroll direction, as many per line as
// the viewport's width (or height) takes.
struct CollectionFlowLayout {
    QSize itemSize {100, 100};
    int interItemSpacing = 10; // between items of one line
    int lineSpacing = 10; // between lines
    QMargins sectionInsets;
    Qt::Orientation scrollDirection = Qt::Vertical;
};

// A collection view: items of one size in a flow layout, scrolled, selected and dragged.
// A drag that starts on empty space draws a band and selects exactly the items whose cells it
// covers, whichever way it goes; with Shift or Ctrl held at the press it adds them to the
// selection held then.
//
// It scales with the number of items: an item's cell comes from its number alone, so a reset,
// a resize or a new item size costs the same for ten items as for 100,000, and only the items
// in sight have records (see CollectionViewItem). The selection is Qt's selection model of
// ranges over a list model whose rows are the item numbers ("index paths" (0, n)); Select All
// is one range. Main thread only.
class CollectionView : public QAbstractItemView {
    Q_OBJECT
public:
    using ItemFactory = std::function<std::unique_ptr<CollectionViewItem>()>;

    // Where a drop would land: on an item, or before it (an index of the item count: after
    // the last one).
    struct DropTarget {
        enum class Kind { onItem, beforeItem };
        Kind kind = Kind::onItem;
        int index = 0;
    };

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    void setDataSource(CollectionViewDataSource* source) { m_dataSource = source; }
    CollectionViewDataSource* dataSource() const { return m_dataSource; }

    void setCollectionViewLayout(const CollectionFlowLayout& layout);
    const CollectionFlowLayout& collectionViewLayout() const { return m_layout; }

    // Items are made by the factory registered under the identifier, or taken from the reuse
    // pool of that identifier.
    void registerItem(const QString& identifier, ItemFactory factory);
    CollectionViewItem* makeItem(const QString& identifier, int index);

    // Asks the data source for the count again and forgets every shown item (each gets
    // prepareForReuse()); the selection is emptied.
    void reloadData();
    int numberOfItems() const { return m_count; }

    // The cell of an item in viewport coordinates (the cell follows from the number alone).
    QRect frameForItem(int index) const;
    // The item number at a viewport point, when the point lies in an item's cell.
    std::optional<int> indexPathForItem(const QPoint& point) const;
    // The item numbers whose cells intersect the viewport, ascending.
    std::pair<int, int> visibleRange() const;
    // The records of the items in sight (tests and drag images).
    const std::unordered_map<int, std::unique_ptr<CollectionViewItem>>& visibleItems() const { return m_visible; }
    // The item currently shown for the index, if it is in sight.
    CollectionViewItem* itemAt(int index) const;
    // The selected item numbers, ascending.
    std::vector<int> selectionIndexPaths() const;
    void selectItems(const std::vector<int>& indexes, bool scroll);
    void scrollToItem(int index);
    std::optional<DropTarget> dropTarget(const QPoint& point) const;
    // The rectangle of a drag on empty space, in viewport coordinates, while it is drawn.
    std::optional<QRect> selectionBand() const;

    // Runs a drag out of the view with the actions it offers; none runs QDrag::exec. Tests
    // replace it, as a real drag runs until the button goes up.
    std::function<void(QDrag& drag, Qt::DropActions offered)> execDrag;

    // QAbstractItemView
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class ItemCountModel;
    // A drag on empty space: where it began, in content coordinates (the view may scroll under
    // it), where the pointer is now, in viewport coordinates, what it adds to (the selection at
    // the press when Shift or Ctrl was held, else nothing), and the items it covered last.
    struct Band {
        QPoint origin;
        QPoint end;
        QItemSelection kept;
        QItemSelection covered;
    };

    // Items per line and the number of lines, for the viewport's current size.
    int itemsPerLine() const;
    int lineCount() const;
    QSize contentSize() const;
    // The item numbers whose cells intersect the rectangle (content coordinates), line by line.
    QItemSelection itemsIn(const QRect& contentRect) const;
    // The band's rectangle in content coordinates, whichever way it was dragged.
    QRect bandRect() const;
    void followBand(const QPoint& pointer);
    // While the band's pointer is past an edge of the view, the view scrolls towards it on a
    // timer and the band grows over what comes into sight; it stops when the pointer comes
    // back inside or the band ends.
    void updateBandScrolling();
    void scrollBandOnce();
    // Brings the records in line with the items in sight: those that left are reused, those
    // that came get made and configured by the data source.
    void updateVisibleItems();
    void recycle(std::unique_ptr<CollectionViewItem> item);
    QPixmap dragImage(const std::vector<int>& indexes) const;

    CollectionViewDataSource* m_dataSource = nullptr;
    ItemCountModel* m_model;
    CollectionFlowLayout m_layout;
    int m_count = 0;
    std::unordered_map<QString, ItemFactory> m_factories;
    std::unordered_map<QString, std::vector<std::unique_ptr<CollectionViewItem>>> m_reusePool;
    std::unordered_map<int, std::unique_ptr<CollectionViewItem>> m_visible;
    bool m_updatingItems = false;
    std::optional<Band> m_band;
    QTimer m_bandScroll;
};

} // namespace qs
