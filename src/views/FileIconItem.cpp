/*
 * Draws one grid item from state prepared beforehand: configure sets the file and starts the icon
 * and thumbnail requests, applySelection picks the colours, and paint only reads the result. A
 * thumbnail replaces the file's icon, at once when it was in memory and with a fade when it
 * arrives later. Late callbacks reach the item through a shared holder of its pointer, and
 * prepareForReuse withdraws a waiting request before the item takes another file.
 */
#include "views/FileIconItem.h"

#include "model/IconCache.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SystemFont.h"
#include "platform/foundation/MainQueue.h"
#include "views/FileCollectionView.h"
#include "views/FileListCell.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>

namespace qs {

namespace {

// The fade is drawn in this many steps (about 40 per second over its 0.18 s).
constexpr int fadeSteps = 7;

QFont labelFont(const QFont& base)
{
    return SystemFont::sized(base, FileIconItem::labelFontPoints);
}

// The name in at most two lines: wrapped where it may break, the rest cut in the middle.
QStringList labelLinesFor(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Only the first line is laid out; what it leaves over becomes one elided line, which keeps
    // the label to two. If "holiday photos.jpg" breaks after "holiday ", textLength is 8, the head
    // is trimmed to "holiday" and the rest is "photos.jpg".
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {metrics.elidedText(text, Qt::ElideMiddle, width)};
    }
    // The width makes the line break, so textLength means nothing before this call.
    first.setLineWidth(width);
    layout.endLayout();
    const QString head = text.left(first.textLength());
    const QString rest = text.mid(first.textLength());
    lines << head.trimmed();
    if (!rest.isEmpty())
        lines << metrics.elidedText(rest, Qt::ElideMiddle, width);
    return lines;
}

} // namespace

// Callbacks hold this holder weakly instead of a bare pointer to the item. They must find both the
// holder alive and its pointer set before touching the item.
FileIconItem::FileIconItem() : m_self(std::make_shared<FileIconItem*>(this)) { }

FileIconItem::~FileIconItem()
{
    *m_self = nullptr;
    // A cancel needs the URL, the size and the number of the wait; zero means that nothing is
    // waiting.
    if (m_representedURL && m_representedIconSize && m_wait)
        ThumbnailCache::cancel(*m_representedURL, *m_representedIconSize, m_wait);
}

void FileIconItem::configure(const FileURL& url, const QString& name, bool isFolder, double iconSize, bool showsLabel)
{
    m_representedURL = url;
    // This is the size the thumbnail is asked at, not the size it is drawn at, because a later
    // cancel has to name the same request.
    m_representedIconSize = thumbnailPoints;
    m_iconSize = iconSize;
    m_showsLabel = showsLabel;
    m_labelTop = showsLabel ? labelGap : 0;
    // A name's own line breaks are drawn as spaces, as in the list: the label's two lines are
    // where the name wraps, never where it happens to break.
    m_label = PlainText::displayName(name);
    applySelection();

    // Without this, a configured item would go on showing the previous file's picture until a new
    // one came.
    m_thumbnail.reset();
    m_fadeStarted.invalidate();
    // A folder, or a link to one, has no content to draw; its icon says all. Everything else
    // asks the cache, which answers at once from memory or later from its own decoding threads.
    std::optional<QImage> cached;
    if (!isFolder) {
        std::weak_ptr<FileIconItem*> weak = m_self;
        cached = ThumbnailCache::thumbnail(url, thumbnailPoints, windowScale(), [weak, url](std::optional<QImage> image) {
            const std::shared_ptr<FileIconItem*> self = weak.lock();
            if (!self || !*self || !image)
                return;
            FileIconItem& item = **self;
            item.m_wait = 0;
            // The item may show another file by the time the answer comes, so the picture is taken
            // only if the URL still matches.
            if (item.m_representedURL == url)
                item.setIcon(*image, true);
        }, &m_wait);
    }
    std::weak_ptr<FileIconItem*> weak = m_self;
    m_icon = IconCache::icon(url, isFolder ? FileIcons::ItemType::folder : FileIcons::ItemType::document, [weak] {
        if (const auto self = weak.lock(); self && *self)
            (*self)->setNeedsDisplay();
    });
    // A picture already in memory appears without a fade, so scrolling back over known files does
    // not make them flicker.
    if (cached)
        setIcon(*cached, false);
    setNeedsDisplay();
}

void FileIconItem::setSelected(bool selected)
{
    CollectionViewItem::setSelected(selected);
    applySelection();
}

void FileIconItem::prepareForReuse()
{
    CollectionViewItem::prepareForReuse();
    // The cancel reads the URL and size, so it must come before they are reset below.
    if (m_representedURL && m_representedIconSize && m_wait)
        ThumbnailCache::cancel(*m_representedURL, *m_representedIconSize, m_wait);
    m_wait = 0;
    m_representedURL.reset();
    m_representedIconSize.reset();
    m_thumbnail.reset();
    m_fadeStarted.invalidate();
}

void FileIconItem::appearanceChanged()
{
    applySelection();
    setNeedsDisplay();
}

// Chooses the three colours that paint uses. Unselected items get transparent ones, whose zero
// alpha makes paint skip the background and the pill altogether.
void FileIconItem::applySelection()
{
    // Colours come from the view's palette as it is now, so a change between light and dark
    // recolours a selected item without selecting it again.
    const CollectionView* view = collectionView();
    const QPalette palette = view ? view->palette() : QPalette();
    QColor tint = palette.color(QPalette::Highlight);
    if (isSelected()) {
        tint.setAlphaF(float(selectedBackgroundAlpha));
        m_background = tint;
        m_pill = palette.color(QPalette::Highlight);
        m_text = palette.color(QPalette::HighlightedText);
    } else {
        m_background = Qt::transparent;
        m_pill = Qt::transparent;
        m_text = palette.color(QPalette::Text);
    }
}

void FileIconItem::setIcon(const QImage& image, bool animated)
{
    // A sliver of a picture at this icon size stays the file's icon.
    if (!ThumbnailCache::isLegibleAt(image, m_iconSize))
        return;
    m_thumbnail = image;
    // The clock only records when the fade began and paint derives the opacity from it, so these
    // timers do nothing but ask for redraws. With 0.18 s and 7 steps they come about 26 ms apart,
    // and the last falls at the end of the fade, when the picture is drawn at full strength.
    if (animated) {
        m_fadeStarted.start();
        std::weak_ptr<FileIconItem*> weak = m_self;
        for (int step = 1; step <= fadeSteps; ++step)
            MainQueue::main().after(fadeDuration * step / fadeSteps, [weak] {
                if (const auto self = weak.lock(); self && *self)
                    (*self)->setNeedsDisplay();
            });
    } else {
        m_fadeStarted.invalidate();
    }
    setNeedsDisplay();
}

bool FileIconItem::isFading() const
{
    return m_fadeStarted.isValid() && m_fadeStarted.elapsed() < qint64(fadeDuration * 1000);
}

// Asked at every paint, so a changed Cut mark shows at the next redraw. An item in another kind of
// view, or with no file, is drawn at full strength.
double FileIconItem::iconAlpha() const
{
    const auto* view = qobject_cast<const FileCollectionView*>(collectionView());
    const bool isCut = view && view->isCut && m_representedURL && view->isCut(*m_representedURL);
    return isCut ? cutAlpha : 1.0;
}

double FileIconItem::windowScale() const
{
    const CollectionView* view = collectionView();
    const QWidget* top = view ? view->window() : nullptr;
    // The top widget is null whenever the view is, so testing it first also guards the call on the
    // view. A hidden view or one without a native window gets the fallback scale.
    const QWindow* window = top && view->isVisible() ? top->windowHandle() : nullptr;
    return window ? window->devicePixelRatio() : scaleWithoutWindow;
}

void FileIconItem::paint(QPainter& painter, const QRect& cell, const QPalette& palette) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_background.alpha() > 0) {
        QPainterPath back;
        back.addRoundedRect(QRectF(cell), cornerRadius, cornerRadius);
        painter.fillPath(back, m_background);
    }

    const int side = int(m_iconSize);
    // For an even width, center() lies half a pixel left of the middle, and the 1 makes up for it:
    // in a cell 100 wide starting at 0, center is 49, and a 64-point icon starts at 49 - 32 + 1 =
    // 18, leaving 18 on both sides.
    const QRect iconRect(cell.center().x() - side / 2 + 1, cell.top() + iconTop, side, side);
    const double alpha = iconAlpha();
    double opacity = alpha;
    // The fade multiplies the Cut dimming, so a cut item fades up to its dimmed strength and not
    // beyond: halfway through, it has half of cutAlpha.
    if (m_thumbnail && isFading())
        opacity *= double(m_fadeStarted.elapsed()) / (fadeDuration * 1000);
    painter.setOpacity(opacity);
    if (m_thumbnail) {
        // The picture keeps its shape inside the square: one of 200 by 100 in a 64-point square
        // becomes 64 by 32, with 16 free above and below.
        const QSize fitted = m_thumbnail->size().scaled(iconRect.size(), Qt::KeepAspectRatio);
        const QRect target(iconRect.center().x() - fitted.width() / 2 + 1, iconRect.center().y() - fitted.height() / 2 + 1,
            fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *m_thumbnail);
    } else {
        m_icon.paint(&painter, iconRect, Qt::AlignCenter);
    }

    if (m_showsLabel) {
        // The label takes the Cut dimming but not the fade, so the name stays steady while the
        // picture appears.
        painter.setOpacity(alpha);
        const QFont font = labelFont(painter.font());
        const QFontMetrics metrics(font);
        // Both insets are taken off here and the text's own is added back for the pill, so a line
        // that fills this width makes the pill exactly as wide as its limit below.
        const int textWidth = cell.width() - 2 * pillInset - 2 * labelHorizontalInset;
        const QStringList lines = labelLinesFor(m_label, font, textWidth);
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int pillWidth = std::min(widest + 2 * labelHorizontalInset, cell.width() - 2 * pillInset);
        const int pillHeight = int(lines.size()) * metrics.height() + 2 * labelVerticalInset;
        // QRect's bottom() is the last row inside the icon, so 1 is added to reach the first row
        // under it.
        const QRect pill(cell.center().x() - pillWidth / 2 + 1, iconRect.bottom() + 1 + m_labelTop, pillWidth, pillHeight);
        if (m_pill.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(pill), pillRadius, pillRadius);
            painter.fillPath(path, m_pill);
        }
        painter.setFont(font);
        painter.setPen(m_text.isValid() ? m_text : palette.color(QPalette::Text));
        QRect line(pill.left() + labelHorizontalInset, pill.top() + labelVerticalInset, pill.width() - 2 * labelHorizontalInset,
            metrics.height());
        for (const QString& text : lines) {
            painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
            line.translate(0, metrics.height());
        }
        if (m_tagColor) {
            // Inside the pill's inset when the name fills the width, just before the pill otherwise.
            const int left = std::max(cell.left() + 1, pill.left() - tagDotGap - tagDotSize);
            // The dot is centred on the first line of the name, even when the label has two.
            const QRect dot(left, pill.top() + labelVerticalInset + (metrics.height() - tagDotSize) / 2, tagDotSize, tagDotSize);
            painter.setPen(Qt::NoPen);
            painter.setBrush(*m_tagColor);
            painter.drawEllipse(dot);
        }
    }
    painter.restore();
}

} // namespace qs
