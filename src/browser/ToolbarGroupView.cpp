/*
 * Wraps one control in fixed insets and paints a rounded frame behind it. The layout makes the
 * control a child of this view, and paintEvent asks for both colours each time it runs.
 */
#include "browser/ToolbarGroupView.h"

#include "platform/appkit/Appearance.h"

#include <QHBoxLayout>
#include <QPainter>

namespace qs {

ToolbarGroupView::ToolbarGroupView(QWidget* content) : m_content(content)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    layout->addWidget(content);
    // The colours are read at paint time, so an appearance change only needs a repaint.
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QColor ToolbarGroupView::backgroundColor() const
{
    // Translucent white lightens a dark toolbar and translucent black darkens a light one, so the
    // tint adapts to what lies behind.
    return Appearance::shared().isDark() ? QColor::fromRgbF(1, 1, 1, 0.09) : QColor::fromRgbF(0, 0, 0, 0.05);
}

QColor ToolbarGroupView::borderColor() const
{
    return Appearance::shared().isDark() ? QColor::fromRgbF(1, 1, 1, 0.08) : QColor::fromRgbF(0, 0, 0, 0.06);
}

void ToolbarGroupView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(backgroundColor());
    // Without the half-unit inset, the outer half of the border would be clipped at the widget's
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace qs
