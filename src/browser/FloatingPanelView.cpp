/*
 * Draws a rounded, bordered panel inset from the view's edges, with an optional wash beneath the
 * panel's content. Showing the view and each appearance change both run applyBorder, which stores
 * the colours and schedules a repaint. paintEvent then draws the frame on this view, behind the
 * panel widget, from the stored border colour.
 */
#include "browser/FloatingPanelView.h"

#include "platform/appkit/Appearance.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qs {

FloatingPanelView::FloatingPanelView(QMargins insets, double cornerRadius, double whiteness)
    : m_panel(new QWidget), m_wash(new QWidget), m_cornerRadius(cornerRadius), m_whiteness(whiteness)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(insets);
    outer->addWidget(m_panel);
    // The wash lies under the panel's content, filling it; the panel itself is drawn by us.
    m_wash->setParent(m_panel);
    m_wash->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_wash->setAutoFillBackground(true);
    m_wash->setVisible(whiteness != 0);
    m_wash->lower();
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { applyBorder(); });
}

void FloatingPanelView::applyBorder()
{
    const bool dark = Appearance::shared().isDark();
    m_borderColor = dark ? QColor::fromRgbF(1, 1, 1, 0.09) : QColor::fromRgbF(0, 0, 0, 0.07);
    // Dark mode keeps only 30% of the wash: a whiteness of 0.5 gives alpha 0.15 there and 0.5 in
    // light mode.
    m_washColor = QColor::fromRgbF(1, 1, 1, dark ? m_whiteness * 0.3 : m_whiteness);
    QPalette palette = m_wash->palette();
    palette.setColor(QPalette::Window, m_washColor);
    m_wash->setPalette(palette);
    update();
}

void FloatingPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Colours are first applied when the view enters a window.
    applyBorder();
}

void FloatingPanelView::paintEvent(QPaintEvent*)
{
    // No layout manages the wash, so it takes the panel's current size here, at each paint.
    m_wash->setGeometry(m_panel->rect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps the one-unit pen inside the panel's geometry.
    const QRectF frame = QRectF(m_panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_borderColor, 1));
    painter.setBrush(Appearance::shared().color(SystemColor::controlBackground));
    painter.drawRoundedRect(frame, m_cornerRadius, m_cornerRadius);
}

} // namespace qs
