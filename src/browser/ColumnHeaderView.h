#pragma once

#include <QHeaderView>

#include <functional>
#include <optional>
#include <vector>

namespace qs {

// The list's column header: a double-click on a divider between columns is reported instead
// of being handled, and every other press is bracketed by drag callbacks so the pane can tell
// a user's column move or resize from its own layout changes.
class ColumnHeaderView : public QHeaderView {
    Q_OBJECT
public:
    // How far from a column's right edge a double-click still counts as on the divider.
    static constexpr double dividerTolerance = 4;

    explicit ColumnHeaderView(QWidget* parent = nullptr);

    std::function<void(int column)> onDividerDoubleClick;
    std::function<void()> onDragBegan;
    std::function<void()> onDragEnded;

    // The first right edge within the tolerance of x.
    static std::optional<int> dividerColumn(double x, const std::vector<double>& rightEdges, double tolerance);

    // The right edges of the columns in column (visual) order.
    std::vector<double> rightEdges() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_tracking = false;
};

} // namespace qs
