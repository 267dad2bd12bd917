#pragma once

#include <QLayout>

#include <vector>

namespace qs {

// The row of the path bar: its items side by side at their preferred widths, from the left.
// When they do not all fit, items are left out from the front (the root side), so the last
// crumbs and the shown folder stay in view however deep the folder lies; the last item alone
// takes at most the whole width (a long name or a search text is shortened by the item).
// Items left out are hidden, so they are neither painted nor pressed.
class PathCrumbLayout : public QLayout {
    Q_OBJECT
public:
    explicit PathCrumbLayout(QWidget* parent = nullptr);
    ~PathCrumbLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

    // How many items, from the front, the last layout left out.
    int leftOut() const { return m_leftOut; }

private:
    std::vector<QLayoutItem*> m_items;
    int m_leftOut = 0;
};

} // namespace qs
