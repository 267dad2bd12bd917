#pragma once

#include <QColor>
#include <QObject>

class QPalette;

namespace qs {

// Colours named by their role, each with a light and a dark value.
enum class SystemColor {
    accent,
    label,
    secondaryLabel,
    tertiaryLabel,
    separator,
    windowBackground,
    controlBackground,
    selection,
};

// The colours of the seven tags.
enum class TagColor { red, orange, yellow, green, blue, purple, gray };

// Light or dark, read from the application palette, and the colours for each. `changed` is
// emitted whenever the application palette changes, so views recompute their colours.
class Appearance : public QObject {
    Q_OBJECT
public:
    // The process's instance, made on first use (it lives as long as the application).
    static Appearance& shared();

    explicit Appearance(QObject* parent = nullptr);

    bool isDark() const;
    QColor color(SystemColor role) const { return color(role, isDark()); }
    QColor tagColor(TagColor tag) const { return tagColor(tag, isDark()); }

    // A palette is dark when its window colour is darker than mid-grey.
    static bool isDark(const QPalette& palette);
    static QColor color(SystemColor role, bool dark);
    static QColor tagColor(TagColor tag, bool dark);

signals:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qs
