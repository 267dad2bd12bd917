#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace qs {

// A row of segments, each showing a symbol, with a tool tip and an accessibility text, that
// act as one control. How a click selects follows the tracking mode: momentary segments
// never stay selected, select-one keeps exactly the clicked segment selected, select-any
// flips the clicked segment. Every click reports the clicked segment through onClick.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class Tracking { momentary, selectOne, selectAny };

    struct Segment {
        QString symbol;
        QString label; // tool tip and accessibility text
    };

    SegmentedControl(std::vector<Segment> segments, Tracking tracking, QWidget* parent = nullptr);

    int segmentCount() const;
    Tracking tracking() const { return m_tracking; }
    const Segment& segment(int index) const { return m_segments.at(size_t(index)); }

    bool isSelected(int segment) const;
    void setSelected(bool selected, int segment);
    using QWidget::isEnabled;
    using QWidget::setEnabled;
    bool isEnabled(int segment) const;
    void setEnabled(bool enabled, int segment);
    // The segment clicked last (-1 before any click): the one an action reads.
    int selectedSegment() const { return m_lastClicked; }
    // The button that shows a segment (its bounds place a popup under it).
    QAbstractButton* button(int segment) const;

    // Clicks a segment as the user would: disabled segments do nothing.
    void performClick(int segment);

    std::function<void(int segment)> onClick;

private:
    void clicked(int segment);

    std::vector<Segment> m_segments;
    Tracking m_tracking;
    QButtonGroup* m_group;
    int m_lastClicked = -1;
};

} // namespace qs
