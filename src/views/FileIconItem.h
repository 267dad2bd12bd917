#pragma once

#include "model/ThumbnailCache.h"
#include "platform/appkit/CollectionView.h"
#include "platform/foundation/FileURL.h"

#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace qs {

// One item of the icon grid or the gallery's strip: the file's icon (its thumbnail once one
// arrives, faded in) above its name on a pill, both dimmed for an item marked by Cut, and a
// selection look that follows the palette. The item asks the thumbnail cache for its file;
// reused for another file, it withdraws that wait, and a thumbnail that arrives for a file it
// no longer shows is dropped.
class FileIconItem : public CollectionViewItem {
public:
    static inline const QString identifier = QStringLiteral("fileIconItem");

    // Item layout, in points.
    static constexpr int cornerRadius = 8;
    static constexpr int iconTop = 8;
    static constexpr int labelGap = 6;
    static constexpr int pillRadius = 5;
    static constexpr int pillInset = 3; // from the item's sides
    static constexpr int labelHorizontalInset = 5;
    static constexpr int labelVerticalInset = 1;
    static constexpr int labelFontPoints = 11;
    static constexpr int labelLines = 2;
    // Thumbnails are asked for at one size whatever the icon size, so one cache entry per
    // file serves the grid at every size and the strip.
    static constexpr double thumbnailPoints = 64;
    // The opacity of an item marked by Cut.
    static constexpr double cutAlpha = 0.4;
    // The selection tint behind a selected item.
    static constexpr double selectedBackgroundAlpha = 0.18;
    // A thumbnail that replaces the icon fades in over this many seconds.
    static constexpr double fadeDuration = 0.18;
    // The scale thumbnails are asked for when the view is in no window.
    static constexpr double scaleWithoutWindow = 2;

    FileIconItem();
    ~FileIconItem() override;

    void configure(const FileURL& url, const QString& name, bool isFolder, double iconSize, bool showsLabel);
    void setSelected(bool selected) override;
    void prepareForReuse() override;
    void paint(QPainter& painter, const QRect& cell, const QPalette& palette) const override;
    // The palette changed: recolour for the selection state.
    void appearanceChanged() override;

    const std::optional<FileURL>& representedURL() const { return m_representedURL; }
    const std::optional<double>& representedIconSize() const { return m_representedIconSize; }
    // What the item shows (tests).
    double iconSize() const { return m_iconSize; }
    // Dimmed while the item is marked by Cut, as its view answers now.
    double iconAlpha() const;
    double pillAlpha() const { return iconAlpha(); }
    bool showsLabel() const { return m_showsLabel; }
    int labelTop() const { return m_labelTop; }
    const QString& label() const { return m_label; }
    // The thumbnail shown, when one replaced the icon.
    const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
    bool isFading() const;
    QColor backgroundColour() const { return m_background; }
    QColor pillColour() const { return m_pill; }
    QColor labelColour() const { return m_text; }

private:
    void applySelection();
    void setIcon(const QImage& image, bool animated);
    double windowScale() const;

    std::optional<FileURL> m_representedURL;
    std::optional<double> m_representedIconSize;
    ThumbnailCache::WaitID m_wait = 0;
    QIcon m_icon;
    std::optional<QImage> m_thumbnail;
    QString m_label;
    double m_iconSize = thumbnailPoints;
    bool m_showsLabel = true;
    int m_labelTop = labelGap;
    QElapsedTimer m_fadeStarted;
    QColor m_background;
    QColor m_pill;
    QColor m_text;
    // What completions hold instead of the item: cleared when it goes.
    std::shared_ptr<FileIconItem*> m_self;
};

} // namespace qs
