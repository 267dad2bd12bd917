/*
 * Maps priorities, divider positions and collapsing onto the stretch factors and size lists of
 * QSplitter. Adding, removing or reprioritising a subview ends in applyHoldingPriorities, because
 * the lowest priority depends on the whole set. Moving a divider and collapsing both start from
 * laidOutSizes, shift room between two neighbours so that the sum stays the same, and hand the
 * list back through setSizes.
 */
#include "platform/appkit/SplitView.h"

#include <QVariant>

#include <algorithm>
#include <numeric>

namespace qs {

namespace {
// Kept on each subview so its priority and its size before collapsing follow it when
// other subviews are added or removed.
constexpr const char* priorityProperty = "qsHoldingPriority";
constexpr const char* expandedSizeProperty = "qsExpandedSize";
} // namespace

SplitView::SplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    // Keeps a drag from squeezing a subview down to nothing; setCollapsed lifts this for one
    // subview at a time.
    setChildrenCollapsible(false);
}

std::vector<QWidget*> SplitView::arrangedSubviews() const
{
    std::vector<QWidget*> views;
    for (int i = 0; i < count(); ++i)
        views.push_back(widget(i));
    return views;
}

void SplitView::addArrangedSubview(QWidget* view)
{
    insertArrangedSubview(count(), view);
}

void SplitView::insertArrangedSubview(int index, QWidget* view)
{
    if (!view)
        return;
    insertWidget(index, view);
    view->show();
    applyHoldingPriorities();
}

void SplitView::removeArrangedSubview(QWidget* view)
{
    if (!view || indexOf(view) < 0)
        return;
    view->hide();
    // Losing its parent is what takes the view out of the splitter.
    view->setParent(nullptr);
    applyHoldingPriorities();
}

void SplitView::setHoldingPriority(int index, float priority)
{
    if (QWidget* view = widget(index)) {
        view->setProperty(priorityProperty, priority);
        applyHoldingPriorities();
    }
}

float SplitView::holdingPriority(int index) const
{
    const QWidget* view = widget(index);
    if (!view)
        return defaultHoldingPriority;
    const QVariant value = view->property(priorityProperty);
    return value.isValid() ? value.toFloat() : defaultHoldingPriority;
}

// The subviews holding least firmly stretch; all others keep their size.
void SplitView::applyHoldingPriorities()
{
    if (count() == 0)
        return;
    // With priorities 250, 260 and 250 the first and third subviews get stretch 1 and the middle
    // one 0. The exact comparison below works because the lowest is itself one of the values
    // compared.
    float lowest = holdingPriority(0);
    for (int i = 1; i < count(); ++i)
        lowest = std::min(lowest, holdingPriority(i));
    for (int i = 0; i < count(); ++i)
        setStretchFactor(i, holdingPriority(i) == lowest ? 1 : 0);
}

// The current sizes; before the split was ever laid out, an even share of its length.
QList<int> SplitView::laidOutSizes() const
{
    QList<int> current = sizes();
    if (current.isEmpty() || std::accumulate(current.begin(), current.end(), 0) > 0)
        return current;
    const int length = orientation() == Qt::Horizontal ? width() : height();
    // Three subviews in 605 pixels with handles of 5 share 595, so each gets 198 and the remainder
    // is left over.
    const int room = std::max(0, length - handleWidth() * int(current.size() - 1));
    for (int& size : current)
        size = room / int(current.size());
    return current;
}

int SplitView::positionOfDivider(int index) const
{
    const QList<int> current = laidOutSizes();
    if (index < 0 || index + 1 >= current.size())
        return 0;
    int position = 0;
    for (int i = 0; i <= index; ++i)
        position += current[i];
    // Sizes 100, 200 and 300 with handles of 5 put divider 1 at 305: two subviews and the one
    // handle before it.
    return position + index * handleWidth();
}

void SplitView::setPosition(int position, int dividerIndex)
{
    QList<int> current = laidOutSizes();
    if (dividerIndex < 0 || dividerIndex + 1 >= current.size())
        return;
    int start = 0;
    for (int i = 0; i < dividerIndex; ++i)
        start += current[i] + handleWidth();
    const int pair = current[dividerIndex] + current[dividerIndex + 1];
    // With those sizes, moving divider 1 to 250 starts at 105 and shares out 500: 145 before the
    // divider, 355 after it.
    const int first = std::clamp(position - start, 0, pair);
    current[dividerIndex] = first;
    current[dividerIndex + 1] = pair - first;
    setSizes(current);
}

bool SplitView::isCollapsed(int index) const
{
    const QList<int> current = sizes();
    // A hidden subview may have no size either, so it must also be visible to count as collapsed.
    return index >= 0 && index < current.size() && widget(index)->isVisible() && current[index] == 0;
}

void SplitView::setCollapsed(int index, bool collapsed)
{
    QList<int> current = laidOutSizes();
    if (index < 0 || index >= current.size() || current.size() < 2)
        return;
    // The next subview takes part, or the previous one when this is the last.
    const int neighbour = index + 1 < current.size() ? index + 1 : index - 1;
    QWidget* view = widget(index);
    if (collapsed) {
        // Returning here keeps the remembered size from being overwritten with 0.
        if (current[index] == 0)
            return;
        view->setProperty(expandedSizeProperty, current[index]);
        // Must come before setSizes, or the splitter would hold the subview at its minimum size.
        setCollapsible(index, true);
        current[neighbour] += current[index];
        current[index] = 0;
    } else {
        if (current[index] > 0)
            return;
        const QVariant remembered = view->property(expandedSizeProperty);
        const int total = current[neighbour];
        // A remembered 200 out of a neighbour's 500 leaves it 300; with nothing remembered both
        // get 250.
        const int wanted = remembered.isValid() ? remembered.toInt() : total / 2;
        current[index] = std::clamp(wanted, 0, total);
        current[neighbour] = total - current[index];
        setCollapsible(index, false);
    }
    setSizes(current);
}

} // namespace qs
