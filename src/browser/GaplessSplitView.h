#pragma once

#include "platform/appkit/SplitView.h"

namespace qs {

// A split view whose dividers are 6-pt clear gaps instead of drawn lines.
class GaplessSplitView : public SplitView {
    Q_OBJECT
public:
    static constexpr int gap = 6;

    explicit GaplessSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
};

} // namespace qs
