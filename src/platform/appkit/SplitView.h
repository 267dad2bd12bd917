#pragma once

#include <QSplitter>

#include <vector>

namespace qs {

// A split view with the contract the panes lay themselves out by: arranged subviews,
// holding priorities (the subviews with the lowest priority take up size changes; the
// others keep their size), divider positions set explicitly, and collapsed subviews.
// Qt::Horizontal puts the subviews side by side (vertical dividers).
class SplitView : public QSplitter {
    Q_OBJECT
public:
    // The priority of a subview nobody set one for.
    static constexpr float defaultHoldingPriority = 250;

    explicit SplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

    std::vector<QWidget*> arrangedSubviews() const;
    void addArrangedSubview(QWidget* view);
    void insertArrangedSubview(int index, QWidget* view);
    // Takes the view out of the split (unparented and hidden); the caller keeps it.
    void removeArrangedSubview(QWidget* view);

    void setHoldingPriority(int index, float priority);
    float holdingPriority(int index) const;

    int dividerThickness() const { return handleWidth(); }
    void setDividerThickness(int thickness) { setHandleWidth(thickness); }
    // Where divider i starts: the far edge of subview i.
    int positionOfDivider(int index) const;
    // Moves divider i, resizing only the two subviews beside it (within their room).
    void setPosition(int position, int dividerIndex);

    bool isCollapsed(int index) const;
    // Collapsing gives the subview's room to its neighbour; expanding takes back the size it
    // had (or an even share when it never had one).
    void setCollapsed(int index, bool collapsed);

private:
    void applyHoldingPriorities();
    QList<int> laidOutSizes() const;
};

} // namespace qs
