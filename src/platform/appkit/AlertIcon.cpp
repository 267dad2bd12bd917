// The alerts' pictures, drawn with a painter on a 48-point grid at the pixel ratio of the
// screen they show on.
#include "platform/appkit/AlertIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qs::AlertIcon {

namespace {

constexpr qreal grid = size;

const QColor warningFill(0xF2, 0xB1, 0x1D);
const QColor criticalFill(0xD9, 0x3A, 0x2E);
const QColor informationalFill(0x2F, 0x6F, 0xDE);
const QColor markOnWarning(0x3C, 0x2A, 0x00);

// A triangle standing on its base, its corners rounded.
QPainterPath warningTriangle()
{
    QPainterPath triangle;
    triangle.moveTo(24, 5);
    triangle.lineTo(45, 42);
    triangle.lineTo(3, 42);
    triangle.closeSubpath();
    return triangle;
}

// An exclamation mark: a bar that narrows downward, then a dot, centred on x = 24.
void exclamation(QPainter& p, const QColor& colour, qreal top, qreal bottom)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal dot = 2.6;
    QPainterPath bar;
    bar.moveTo(21.5, top);
    bar.lineTo(26.5, top);
    bar.lineTo(25.2, bottom - 2 * dot - 2.5);
    bar.lineTo(22.8, bottom - 2 * dot - 2.5);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(24, bottom - dot), dot, dot);
}

void drawWarning(QPainter& p)
{
    p.setPen(QPen(warningFill, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(warningFill);
    p.drawPath(warningTriangle());
    exclamation(p, markOnWarning, 16, 39);
}

void drawCritical(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(criticalFill);
    p.drawEllipse(QPointF(24, 24), 21, 21);
    exclamation(p, Qt::white, 11, 37);
}

void drawInformational(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(informationalFill);
    p.drawEllipse(QPointF(24, 24), 21, 21);
    // A lower-case i: its dot, then its stem.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(24, 14.5), 3, 3);
    p.drawRoundedRect(QRectF(21.5, 21, 5, 16), 1.5, 1.5);
}

} // namespace

QPixmap pixmap(AlertStyle style, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int pixels = int(std::ceil(size * ratio));
    QPixmap picture(pixels, pixels);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / grid, pixels / grid);
    switch (style) {
    case AlertStyle::informational:
        drawInformational(p);
        break;
    case AlertStyle::critical:
        drawCritical(p);
        break;
    case AlertStyle::warning:
        drawWarning(p);
        break;
    }
    p.end();
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace qs::AlertIcon
