/*
 * Sets the divider thickness to the class's gap and gives the handles a transparent background.
 */
#include "browser/GaplessSplitView.h"

namespace qs {

GaplessSplitView::GaplessSplitView(Qt::Orientation orientation, QWidget* parent) : SplitView(orientation, parent)
{
    setDividerThickness(gap);
    setStyleSheet(QStringLiteral("QSplitter::handle { background: transparent; }"));
}

} // namespace qs
