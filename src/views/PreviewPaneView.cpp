// The preview pane: the summary texts, and a picture that is the item's icon at once and its
// thumbnail when that arrives, unless the selection moved on meanwhile.
#include "views/PreviewPaneView.h"

#include "model/IconCache.h"
#include "model/ThumbnailCache.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/Symbols.h"
#include "platform/appkit/SystemFont.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>

namespace qs {

namespace {

constexpr int previewMinimumWidth = 200;
constexpr int previewSideInset = 16;
constexpr int previewTopInset = 24;
constexpr int previewBottomInset = 12;
// Room between the picture and the title, and between the title and the facts.
constexpr int previewTitleSpacing = 14;
constexpr int previewDetailSpacing = 8;
constexpr int previewTitleFontPoints = 15;
constexpr int previewDetailFontPoints = 12;
// Scale of thumbnails for a view outside a window: enough for the sharpest displays.
constexpr double scaleOutsideWindow = 2;

// The text in at most `limit` lines of the width; a longer text keeps its first lines and
// shortens the rest in the middle into the last line.
QString previewTitleLines(const QString& text, const QFont& font, int width, int limit)
{
    if (width <= 0 || text.isEmpty())
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (int(lines.size()) == limit - 1) {
            const QFontMetrics metrics(font);
            lines.push_back(metrics.elidedText(text.mid(consumed), Qt::ElideMiddle, width));
            consumed = int(text.size());
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

PreviewPaneView::PreviewPaneView(QWidget* parent)
    : QWidget(parent)
    , m_imageView(new QLabel(this))
    , m_titleLabel(new QLabel(this))
    , m_detailLabel(new QLabel(this))
{
    setAccessibleName(QStringLiteral("Preview"));
    setMinimumWidth(previewMinimumWidth);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setMinimumSize(1, 1);
    m_imageView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    for (QLabel* label : {m_titleLabel, m_detailLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    m_titleLabel->setFont(SystemFont::sized(m_titleLabel->font(), previewTitleFontPoints, QFont::DemiBold));
    m_detailLabel->setFont(SystemFont::sized(m_detailLabel->font(), previewDetailFontPoints));
    m_detailLabel->setForegroundRole(QPalette::PlaceholderText);

}

double PreviewPaneView::thumbnailScale() const
{
    const QWidget* top = window();
    if (top && top->windowHandle() && top->isVisible())
        return top->windowHandle()->devicePixelRatio();
    return scaleOutsideWindow;
}

void PreviewPaneView::show(const std::vector<FileItem>& items)
{
    std::vector<const FileItem*> records;
    records.reserve(items.size());
    for (const FileItem& item : items)
        records.push_back(&item);
    showRecords(records);
}

void PreviewPaneView::showRecords(const std::vector<const FileItem*>& items)
{
    const auto kindOf = [&items](const FileURL& url) -> std::optional<QString> {
        for (const FileItem* item : items)
            if (item->url == url && !item->kind.isEmpty())
                return item->kind;
        return std::nullopt;
    };
    m_summary = PreviewSummary::ofRecords(items, kindOf, double(QDateTime::currentSecsSinceEpoch()));
    m_detailLabel->setText(m_summary.lines.join(QLatin1Char('\n')));
    layOutContent();

    if (items.size() != 1) {
        cancelShownThumbnail();
        m_shownURL.reset();
        setPicture(items.empty() ? QIcon() : Symbols::icon(QStringLiteral("square.stack")), std::nullopt);
        return;
    }
    const FileItem& item = *items.front();
    if (m_shownURL && *m_shownURL != item.url)
        cancelShownThumbnail();
    m_shownURL = item.url;
    setPicture(IconCache::icon(item), std::nullopt);
    const FileURL url = item.url;
    std::optional<QImage> ready = ThumbnailCache::thumbnail(url, thumbnailPoints, thumbnailScale(),
        [view = QPointer<PreviewPaneView>(this), url](std::optional<QImage> image) {
            // A late thumbnail of an item no longer shown is dropped.
            if (!view || !image || view->m_shownURL != url)
                return;
            view->setPicture(view->m_icon, std::move(image));
        });
    if (ready)
        setPicture(m_icon, std::move(ready));
}

QString PreviewPaneView::shownTitle() const
{
    return m_titleLabel->text();
}

QString PreviewPaneView::detailText() const
{
    return m_detailLabel->text();
}

void PreviewPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutContent();
}

void PreviewPaneView::setPicture(const QIcon& icon, std::optional<QImage> thumbnail)
{
    m_icon = icon;
    m_thumbnail = std::move(thumbnail);
    layOutContent();
}

void PreviewPaneView::layOutContent()
{
    // The texts come first: they keep their full height under the picture, which is a square
    // as wide as the pane's inner width when there is room, smaller in a short pane, and never
    // drawn under the texts.
    const int inner = std::max(1, width() - 2 * previewSideInset);
    m_titleLabel->setText(previewTitleLines(PlainText::displayName(m_summary.title), m_titleLabel->font(), inner, titleLineLimit));
    m_titleLabel->setToolTip(PlainText::toolTip(m_summary.title));
    const int titleHeight = m_titleLabel->heightForWidth(inner);
    const int detailHeight = m_detailLabel->text().isEmpty() ? 0 : m_detailLabel->heightForWidth(inner);
    const int textHeight = previewTitleSpacing + titleHeight + previewDetailSpacing + detailHeight;
    const int side = std::clamp(height() - previewTopInset - previewBottomInset - textHeight, 0, inner);

    m_imageView->setGeometry(previewSideInset, previewTopInset, inner, side);
    int top = previewTopInset + side + previewTitleSpacing;
    m_titleLabel->setGeometry(previewSideInset, top, inner, titleHeight);
    top += titleHeight + previewDetailSpacing;
    m_detailLabel->setGeometry(previewSideInset, top, inner, detailHeight);

    const qreal ratio = devicePixelRatioF();
    QPixmap picture;
    if (side > 0 && m_thumbnail && ThumbnailCache::isLegibleAt(*m_thumbnail, side))
        picture = QPixmap::fromImage(m_thumbnail->scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else if (side > 0 && !m_icon.isNull())
        picture = m_icon.pixmap(QSize(side, side), ratio);
    if (!picture.isNull())
        picture.setDevicePixelRatio(ratio);
    m_imageView->setPixmap(picture);
}

void PreviewPaneView::cancelShownThumbnail()
{
    if (m_shownURL)
        ThumbnailCache::cancel(*m_shownURL, thumbnailPoints);
}

} // namespace qs
