#pragma once

#include <QWidget>

namespace qs {

// A rounded, faintly tinted frame around one toolbar control (a segmented control, the dock's
// panel switcher). Its size follows the content.
class ToolbarGroupView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 9;
    static constexpr int verticalInset = 3;
    static constexpr int horizontalInset = 4;

    explicit ToolbarGroupView(QWidget* content);

    QWidget* content() const { return m_content; }
    QColor backgroundColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
};

} // namespace qs
