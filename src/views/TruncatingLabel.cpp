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

QString TruncatingLabel::shownText() const
{
    const QRect area = contentsRect();
    return fontMetrics().elidedText(text(), m_mode, std::max(0, area.width()));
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
