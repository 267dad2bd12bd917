/*
 * Leaves the whole text in QLabel and works out a shortened copy at each paint, so a resize needs
 * no new text. paintEvent draws whatever shownText returns for the present width, and shownText
 * elides either the marked part or the whole line.
 */
#include "views/TruncatingLabel.h"

#include <QPainter>
#include <QStyle>

namespace qs {

TruncatingLabel::TruncatingLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TruncatingLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

void TruncatingLabel::setTextShortening(const QString& before, const QString& part, const QString& after)
{
    // For "Copying ", "a.txt" and ": 5 MB" the part runs from 8 up to, but not including, 13.
    m_shortenedText = before + part + after;
    m_partStart = before.size();
    m_partEnd = m_partStart + part.size();
    setText(m_shortenedText);
}

QString TruncatingLabel::shownText() const
{
    const int width = std::max(0, contentsRect().width());
    const QFontMetrics metrics = fontMetrics();
    const QString whole = text();
    // Comparing the texts is what drops the part: setText leaves the offsets alone, but a
    // different text no longer matches.
    if (whole == m_shortenedText && metrics.horizontalAdvance(whole) > width) {
        const QString before = whole.left(m_partStart);
        const QString after = whole.mid(m_partEnd);
        // With 200 pixels, 60 before and 80 after, the part gets 60.
        const int partWidth = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
        const QString part = metrics.elidedText(whole.mid(m_partStart, m_partEnd - m_partStart), Qt::ElideMiddle, partWidth);
        // Too narrow for even a shortened part: the whole line is shortened as any other.
        if (!part.isEmpty() && part != QStringLiteral("…"))
            return before + part + after;
    }
    return metrics.elidedText(whole, m_mode, width);
}

QSize TruncatingLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void TruncatingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
        shownText(), foregroundRole());
}

} // namespace qs
