#pragma once

#include <QWidget>

class QLabel;

namespace qs {

// The message shown over an empty file view: a large symbol above a title. Clicks pass through
// it to the view below.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr int symbolSize = 38;
    static constexpr int titlePointSize = 15;
    static constexpr int gap = 10;

    EmptyStateView();

    QLabel* symbol() const { return m_symbol; }
    QLabel* title() const { return m_title; }

private:
    void applyColors();

    QLabel* m_symbol;
    QLabel* m_title;
};

} // namespace qs
