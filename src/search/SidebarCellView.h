#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace qs {

// The cell of a node row of the sidebar: the icon, the title and, for a mounted volume, an
// eject button at the right end. The sidebar keeps one cell per reuse identifier and
// configures it for every row it draws. Its subviews are placed by hand: the icon 18 points
// square at the leading edge, the title 7 points after it up to `labelTrailing` from the
// trailing edge, the eject button 16 points square 4 points before the trailing edge.
class SidebarCellView : public QWidget {
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("sidebarRow");
    static constexpr int iconSize = 18;
    static constexpr int iconToLabel = 7;
    static constexpr int ejectSize = 16;
    static constexpr int ejectInset = 4;
    // The title's trailing space with and without the eject button.
    static constexpr int trailingWithEject = -24;
    static constexpr int trailingWithoutEject = -4;

    SidebarCellView();

    QLabel* const symbol;
    QLabel* const label;
    QToolButton* const ejectButton;
    std::optional<QColor> tint;
    // The constant of the title's trailing edge against the cell's (negative: inside).
    int labelTrailing = trailingWithoutEject;
    // What the eject button does; nothing for rows that cannot be ejected.
    std::function<void()> onEject;

    void configure(const QString& name, const QString& symbolName, std::optional<QColor> tint);
    // Shows the eject button exactly when onEject is set and moves the title's end to fit.
    void updateEjectButton();
    void applyColors();
    // Emphasized: the row is drawn selected in the key window.
    bool isEmphasized() const { return m_emphasized; }
    void setEmphasized(bool emphasized);
    void ejectClicked();
    // The eject button's place in a cell of the given rectangle.
    static QRect ejectRect(const QRect& cell);
    // The icon's colour for the current state.
    QColor iconColor() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSubviews();
    QString m_symbolName;
    bool m_emphasized = false;
};

// The cell of a section title: the title in small bold type on a capsule.
class SidebarHeaderCellView : public QWidget {
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("sidebarHeader");

    SidebarHeaderCellView();

    QLabel* const label;
    // Shows the title, laid out for its own width: the one cell draws every section's title.
    void setTitle(const QString& title);
    // The capsule behind the title, in the cell's coordinates.
    QRect glassRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLabel();
};

} // namespace qs
