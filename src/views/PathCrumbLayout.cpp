#include "views/PathCrumbLayout.h"

#include <QWidget>

#include <algorithm>

namespace qs {

namespace {

// The item's preferred size, also while it is hidden (a hidden widget's layout item answers
// an empty size, which would let a left-out crumb back in and out again at every pass).
QSize crumbRowHint(const QLayoutItem* item)
{
    if (const QWidget* widget = item->widget())
        return widget->sizeHint();
    return item->sizeHint();
}

} // namespace

PathCrumbLayout::PathCrumbLayout(QWidget* parent)
    : QLayout(parent)
{
}

PathCrumbLayout::~PathCrumbLayout()
{
    for (QLayoutItem* item : m_items)
        delete item;
}

void PathCrumbLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
    invalidate();
}

QLayoutItem* PathCrumbLayout::itemAt(int index) const
{
    return index >= 0 && size_t(index) < m_items.size() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem* PathCrumbLayout::takeAt(int index)
{
    if (index < 0 || size_t(index) >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    invalidate();
    return item;
}

int PathCrumbLayout::count() const
{
    return int(m_items.size());
}

QSize PathCrumbLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        const QSize hint = crumbRowHint(item);
        width += hint.width();
        height = std::max(height, hint.height());
    }
    if (!m_items.empty())
        width += spacing() * int(m_items.size() - 1);
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize PathCrumbLayout::minimumSize() const
{
    // Any width will do: what does not fit is left out from the front.
    return {0, sizeHint().height()};
}

Qt::Orientations PathCrumbLayout::expandingDirections() const
{
    return {};
}

void PathCrumbLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    const int gap = spacing();
    // Walk back from the last item while the items still fit; the last one always stays.
    int first = int(m_items.size());
    int used = 0;
    while (first > 0) {
        const int width = crumbRowHint(m_items[size_t(first - 1)]).width();
        const int needed = used + (used > 0 ? gap : 0) + width;
        if (needed > area.width() && first < int(m_items.size()))
            break;
        used = needed;
        --first;
    }
    m_leftOut = first;
    int x = area.left();
    for (size_t index = 0; index < m_items.size(); ++index) {
        QLayoutItem* item = m_items[index];
        const bool shown = int(index) >= first;
        if (QWidget* widget = item->widget()) {
            // Hidden on purpose, so that the show the layout queued for a new item does not
            // bring a left-out one back.
            if (!shown && !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                widget->hide();
            else if (shown && widget->isHidden())
                widget->show();
        }
        if (!shown)
            continue;
        const QSize hint = crumbRowHint(item);
        const int width = std::min(hint.width(), area.right() + 1 - x);
        const int height = std::min(hint.height(), area.height());
        item->setGeometry(QRect(x, area.top() + (area.height() - height) / 2, std::max(0, width), height));
        x += width + gap;
    }
}

} // namespace qs
