#pragma once

#include "model/FileItem.h"
#include "platform/foundation/FileURL.h"
#include "views/PreviewSummary.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace qs {

// The preview pane beside the file views: a large picture of the selection (the item's
// thumbnail, its icon until the thumbnail arrives, a stack symbol for several items) with its
// name and a few lines about it. Main thread only.
class PreviewPaneView : public QWidget {
    Q_OBJECT
public:
    // Thumbnails are asked at this size, in points.
    static constexpr double thumbnailPoints = 256;
    // Long names take at most this many lines of the title.
    static constexpr int titleLineLimit = 3;

    explicit PreviewPaneView(QWidget* parent = nullptr);

    // Shows the selection's records. The kind comes from each record's own kind.
    void show(const std::vector<FileItem>& items);
    // The same over records held elsewhere (a large selection's records are not copied).
    void showRecords(const std::vector<const FileItem*>& items);
    using QWidget::show;

    // The item whose thumbnail is shown or awaited; nothing for zero or several items.
    const std::optional<FileURL>& shownURL() const { return m_shownURL; }
    // What is shown (tests): the summary, the title as laid out, and whether the picture is
    // the item's thumbnail (else its icon, the stack symbol or nothing).
    const PreviewSummary& summary() const { return m_summary; }
    QString shownTitle() const;
    QString detailText() const;
    std::optional<QImage> shownThumbnail() const { return m_thumbnail; }
    bool showsImage() const { return !m_icon.isNull() || m_thumbnail.has_value(); }
    // The scale thumbnails are asked at: the window's, or 2 outside a window.
    double thumbnailScale() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setPicture(const QIcon& icon, std::optional<QImage> thumbnail);
    // Places the picture, the title and the facts, one under the other.
    void layOutContent();
    void cancelShownThumbnail();

    QLabel* m_imageView;
    QLabel* m_titleLabel;
    QLabel* m_detailLabel;
    std::optional<FileURL> m_shownURL;
    PreviewSummary m_summary = PreviewSummary::nothingSelected();
    QIcon m_icon;
    std::optional<QImage> m_thumbnail;
};

} // namespace qs
