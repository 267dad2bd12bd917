#include "browser/ClickableBarView.h"

namespace qs {

ClickableBarView::ClickableBarView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void ClickableBarView::mousePressEvent(QMouseEvent*)
{
    // The press is ours alone: the base handling would pass it up to the window.
    if (onClick)
        onClick();
}

} // namespace qs
