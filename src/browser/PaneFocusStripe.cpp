/*
 * Paints a fixed-height strip in the accent colour, read afresh at each paint, and lets mouse
 * events pass through it.
 */
#include "browser/PaneFocusStripe.h"

#include "platform/appkit/Appearance.h"

#include <QPainter>

namespace qs {

PaneFocusStripe::PaneFocusStripe(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(height);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaneFocusStripe::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Appearance::shared().color(SystemColor::accent));
}

} // namespace qs
