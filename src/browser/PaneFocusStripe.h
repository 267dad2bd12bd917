#pragma once

#include <QWidget>

namespace qs {

// The accent-coloured stripe along the top of the active pane while a window shows several.
class PaneFocusStripe : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 2;

    explicit PaneFocusStripe(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qs
