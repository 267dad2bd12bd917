#pragma once

#include <QWidget>

#include <functional>

namespace qs {

// A bar that reports every mouse press in it (the path bar switches to typing a path).
class ClickableBarView : public QWidget {
    Q_OBJECT
public:
    explicit ClickableBarView(QWidget* parent = nullptr);

    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace qs
