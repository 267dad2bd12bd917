/*
 * Turns mouse events on the header into callbacks for the pane. A double-click is matched against
 * the right edges of the shown columns, and other presses open a bracket that the release closes,
 * with m_tracking remembering that it is open.
 */
#include "browser/ColumnHeaderView.h"

#include <QMouseEvent>

#include <cmath>

namespace qs {

ColumnHeaderView::ColumnHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
}

// With edges 100 and 180 and a tolerance of 4, x = 183 gives 1 and x = 90 gives nothing.
std::optional<int> ColumnHeaderView::dividerColumn(double x, const std::vector<double>& rightEdges, double tolerance)
{
    for (size_t i = 0; i < rightEdges.size(); ++i)
        if (std::abs(rightEdges[i] - x) <= tolerance)
            return int(i);
    return std::nullopt;
}

std::vector<double> ColumnHeaderView::rightEdges() const
{
    std::vector<double> edges;
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        edges.push_back(sectionViewportPosition(logical) + sectionSize(logical));
    }
    return edges;
}

void ColumnHeaderView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto edges = rightEdges();
    if (const auto column = dividerColumn(event->position().x(), edges, dividerTolerance)) {
        // Index among the shown columns, in column order, as the pane's table counts them.
        if (onDividerDoubleClick)
            onDividerDoubleClick(*column);
        return;
    }
    // Qt sends a double-click in place of the second press, so it must open a bracket too.
    mousePressEvent(event);
}

void ColumnHeaderView::mousePressEvent(QMouseEvent* event)
{
    m_tracking = true;
    if (onDragBegan)
        onDragBegan();
    QHeaderView::mousePressEvent(event);
}

void ColumnHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class may still move a section here, so the bracket closes only afterwards.
    QHeaderView::mouseReleaseEvent(event);
    if (m_tracking) {
        m_tracking = false;
        if (onDragEnded)
            onDragEnded();
    }
}

} // namespace qs
