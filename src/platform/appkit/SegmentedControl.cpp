/*
 * Builds one tool button per segment and lets a button group map buttons to segment indexes and
 * enforce exclusive selection. A click by the user or through performClick() passes through the
 * group to clicked(), which records the segment and then calls onClick. Selecting through
 * setSelected() changes the button alone and reports nothing.
 */
#include "platform/appkit/SegmentedControl.h"

#include "platform/appkit/Symbols.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace qs {

namespace {
// Segments sit close together, as one control.
constexpr int segmentSpacing = 2;
} // namespace

SegmentedControl::SegmentedControl(std::vector<Segment> segments, Tracking tracking, QWidget* parent)
    : QWidget(parent)
    , m_segments(std::move(segments))
    , m_tracking(tracking)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(segmentSpacing);
    m_group->setExclusive(tracking == Tracking::selectOne);
    int index = 0;
    for (const Segment& segment : m_segments) {
        auto* button = new QToolButton;
        button->setIcon(Symbols::icon(segment.symbol));
        button->setToolTip(segment.label);
        button->setAccessibleName(segment.label);
        button->setCheckable(tracking != Tracking::momentary);
        button->setAutoRaise(true);
        // The group id is the segment's position from 0, which button() and clicked() rely on. The
        // button is made without a parent and gets this widget as parent through the layout.
        m_group->addButton(button, index++);
        layout->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::clicked);
}

int SegmentedControl::segmentCount() const
{
    return int(m_segments.size());
}

QAbstractButton* SegmentedControl::button(int segment) const
{
    // Null for an index no segment has, which is why the callers here test the result before using
    // it.
    return m_group->button(segment);
}

bool SegmentedControl::isSelected(int segment) const
{
    const QAbstractButton* shown = button(segment);
    return shown && shown->isChecked();
}

void SegmentedControl::setSelected(bool selected, int segment)
{
    QAbstractButton* shown = button(segment);
    // Momentary buttons are not checkable, so there is no selection to change.
    if (!shown || m_tracking == Tracking::momentary)
        return;
    // An exclusive group refuses to clear its checked button directly.
    if (!selected && m_group->exclusive() && shown->isChecked()) {
        // Lifting exclusivity for a moment lets the segment clear. With segment 1 selected,
        // setSelected(false, 1) leaves none selected, and the restored rule holds from the next
        // selection on.
        m_group->setExclusive(false);
        shown->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    // In an exclusive group, checking one button makes the group uncheck the previous one.
    shown->setChecked(selected);
}

bool SegmentedControl::isEnabled(int segment) const
{
    const QAbstractButton* shown = button(segment);
    return shown && shown->isEnabled();
}

void SegmentedControl::setEnabled(bool enabled, int segment)
{
    if (QAbstractButton* shown = button(segment))
        shown->setEnabled(enabled);
}

void SegmentedControl::performClick(int segment)
{
    if (QAbstractButton* shown = button(segment); shown && shown->isEnabled())
        shown->click();
}

void SegmentedControl::clicked(int segment)
{
    // Recorded before the callback, so that onClick can already read the segment through
    // selectedSegment().
    m_lastClicked = segment;
    if (onClick)
        onClick(segment);
}

} // namespace qs
