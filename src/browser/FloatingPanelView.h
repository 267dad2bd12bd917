#pragma once

#include <QMargins>
#include <QWidget>

namespace qs {

// A translucent rounded panel floating inside its area (the sidebar, the panel below it, the
// right dock). Callers put their content into panel(); `whiteness` lightens it with a white
// wash (none at 0).
class FloatingPanelView : public QWidget {
    Q_OBJECT
public:
    FloatingPanelView(QMargins insets, double cornerRadius, double whiteness);

    QWidget* panel() const { return m_panel; }
    QWidget* wash() const { return m_wash; }
    double whiteness() const { return m_whiteness; }

    // The panel's border and the wash colour for the current appearance.
    void applyBorder();
    QColor borderColor() const { return m_borderColor; }
    QColor washColor() const { return m_washColor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_panel;
    QWidget* m_wash;
    double m_cornerRadius;
    double m_whiteness;
    QColor m_borderColor;
    QColor m_washColor;
};

} // namespace qs
