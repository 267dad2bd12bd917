// Symbols drawn with a painter on a 32-point grid: strokes for outlines, fills for the
// ".fill" forms and the inset parts, so that every toolbar symbol has a picture of its own
// whatever icon theme is installed.
#include "platform/appkit/SymbolGlyphs.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <functional>

namespace qs::SymbolGlyphs {

namespace {

// The grid the glyphs are drawn on, and the pixel sizes an icon carries (the toolbar's size
// and twice that for dense screens).
constexpr qreal grid = 32;
// The grid is scaled to each of these, so one grid unit covers half a pixel, one pixel or two
// pixels.
constexpr int pixelSizes[] = {16, 32, 64};
// In grid units, so the line grows with the icon: 1.2 pixels wide at size 16, 2.4 at 32 and 4.8 at
// 64.
constexpr qreal strokeWidth = 2.4;

using Glyph = std::function<void(QPainter&)>;

// Lets a glyph write its points in place. The last point is joined to the first only when the
// result goes to drawPolygon; drawPolyline leaves it open.
QPolygonF polyline(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

// The order of the two x values decides the direction: a tip at 10 with its back at 20 points
// left, a tip at 22 with its back at 12 points right. The height is fixed, 9 units to either side
// of the middle line at 16.
void chevron(QPainter& p, qreal tipX, qreal backX)
{
    p.drawPolyline(polyline({{backX, 7}, {tipX, 16}, {backX, 25}}));
}

// The outline that the terminal, sidebar, split and bottom panel glyphs share. It spans x 4 to 28
// and y 7 to 25, and the inner lines of those glyphs are placed by these edges, so a change here
// means moving them too.
void frame(QPainter& p)
{
    p.drawRoundedRect(QRectF(4, 7, 24, 18), 3, 3);
}

void page(QPainter& p, const QRectF& sheet)
{
    // A sheet with its top right corner folded.
    const qreal fold = 5;
    // For the sheet at (11, 9) with size 16 by 20, the fold cuts the corner from (22, 9) to (27,
    // 14).
    p.drawPolygon(polyline({sheet.topLeft(), {sheet.right() - fold, sheet.top()}, {sheet.right(), sheet.top() + fold},
        sheet.bottomRight(), sheet.bottomLeft()}));
}

void folderShape(QPainter& p)
{
    // The tab stands 3 units above the body and slopes down to it between x 12 and 15.
    p.drawPolygon(polyline({{4, 8}, {12, 8}, {15, 11}, {28, 11}, {28, 26}, {4, 26}}));
}

void person(QPainter& p, qreal x, qreal scale)
{
    p.drawEllipse(QPointF(x, 16 - 6 * scale), 4 * scale, 4 * scale);
    // Angles count in sixteenths of a degree, so this is the upper half of the ellipse. At scale 1
    // the box is 20 high, but the arc only covers y 17 to 27.
    p.drawArc(QRectF(x - 8 * scale, 17, 16 * scale, 20 * scale), 0, 180 * 16);
}

void pin(QPainter& p, bool filled)
{
    QPainterPath head;
    head.moveTo(11, 4);
    head.lineTo(21, 4);
    head.lineTo(19, 8);
    head.lineTo(19, 14);
    head.lineTo(24, 19);
    head.lineTo(8, 19);
    head.lineTo(13, 14);
    head.lineTo(13, 8);
    head.closeSubpath();
    // The fill takes the pen's colour because render() sets no brush. The outline is drawn over it
    // in either case, so both forms have the same outer size.
    if (filled)
        p.fillPath(head, p.pen().color());
    p.drawPath(head);
    p.drawLine(QPointF(16, 19), QPointF(16, 28));
}

// The table is built on the first call and kept from then on. A glyph finds the pen set to the
// symbol's colour and no brush, and may leave the painter changed, since render() makes a new
// painter for each drawing. A name added here also takes precedence over the theme icons in
// Symbols::icon.
const QHash<QString, Glyph>& glyphs()
{
    static const QHash<QString, Glyph> table {
        {QStringLiteral("chevron.left"), [](QPainter& p) { chevron(p, 10, 20); }},
        {QStringLiteral("chevron.right"), [](QPainter& p) { chevron(p, 22, 12); }},
        {QStringLiteral("chevron.left.2"),
            [](QPainter& p) {
                // The same chevron twice, 10 units apart, so the tip of the second lies just
                // behind the back of the first.
                chevron(p, 6, 15);
                chevron(p, 16, 25);
            }},
        {QStringLiteral("chevron.right.2"),
            [](QPainter& p) {
                // Mirrors the left form around x 16: the tip at 6 becomes 26 and its back at 15
                // becomes 17.
                chevron(p, 16, 7);
                chevron(p, 26, 17);
            }},
        {QStringLiteral("chevron.up"), [](QPainter& p) { p.drawPolyline(polyline({{7, 20}, {16, 11}, {25, 20}})); }},
        {QStringLiteral("chevron.down"), [](QPainter& p) { p.drawPolyline(polyline({{7, 12}, {16, 21}, {25, 12}})); }},
        {QStringLiteral("doc.on.doc"),
            [](QPainter& p) {
                // A page in front of another, which shows only above and to its left.
                p.drawPolyline(polyline({{8, 22}, {5, 22}, {5, 3}, {18, 3}, {18, 6}}));
                // Covers x 11 to 27 and y 9 to 29. The back page's line ends at x 8 and y 6, which
                // leaves a gap of 3 units on both sides so the sheets do not run together.
                page(p, QRectF(11, 9, 16, 20));
            }},
        {QStringLiteral("shippingbox"),
            [](QPainter& p) {
                // A closed box seen from the front, with its lid and its tape.
                p.drawRect(QRectF(5, 12, 22, 16));
                // The lid's lower edge lies on the top edge of the box at y 12, and the tape
                // crosses it down to y 18.
                p.drawPolygon(polyline({{5, 12}, {9, 5}, {23, 5}, {27, 12}}));
                p.drawLine(QPointF(16, 5), QPointF(16, 18));
            }},
        {QStringLiteral("exclamationmark.triangle"),
            [](QPainter& p) {
                p.drawPolygon(polyline({{16, 4}, {29, 27}, {3, 27}}));
                p.drawLine(QPointF(16, 12), QPointF(16, 19));
                // With the pen's round cap a single point shows as a dot as wide as the stroke.
                p.drawPoint(QPointF(16, 23.5));
            }},
        {QStringLiteral("line.3.horizontal.decrease"),
            [](QPainter& p) {
                // Lines of 24, 14 and 6 units, all centred on x 16.
                p.drawLine(QPointF(4, 9), QPointF(28, 9));
                p.drawLine(QPointF(9, 16), QPointF(23, 16));
                p.drawLine(QPointF(13, 23), QPointF(19, 23));
            }},
        {QStringLiteral("circle.fill"),
            [](QPainter& p) {
                // Filling with the pen's colour lets the disabled form turn grey along with its
                // outline. The stroke adds 1.2 units to the radius of 10.
                p.setBrush(p.pen().color());
                p.drawEllipse(QPointF(16, 16), 10, 10);
            }},
        {QStringLiteral("person.2"),
            [](QPainter& p) {
                // Neither figure is filled, so the front one does not hide the other: their
                // shoulders span x 14.2 to 27.8 and 4 to 20, and the outlines cross.
                person(p, 21, 0.85);
                person(p, 12, 1);
            }},
        {QStringLiteral("folder.badge.gearshape"),
            [](QPainter& p) {
                folderShape(p);
                // A small gear in the folder's lower right corner: a ring with eight teeth.
                p.save();
                // A thinner pen with flat caps keeps the teeth apart; round caps would lengthen
                // each by half the pen's width at both ends.
                p.setPen(QPen(p.pen().color(), 1.8, Qt::SolidLine, Qt::FlatCap));
                // The teeth reach 5.5 units from here, to x 26.5 and y 24.5, which stays inside
                // the folder's edges at 28 and 26.
                const QPointF centre(21, 19);
                p.drawEllipse(centre, 3.5, 3.5);
                for (int tooth = 0; tooth < 8; ++tooth) {
                    // Each tooth is the same upright line, turned. Restoring the painter after
                    // each one keeps the turns and shifts from adding up: tooth 2 stands at 90
                    // degrees, where it would otherwise be at 135.
                    p.save();
                    p.translate(centre);
                    p.rotate(45.0 * tooth);
                    p.drawLine(QPointF(0, -3.5), QPointF(0, -5.5));
                    p.restore();
                }
                p.restore();
            }},
        {QStringLiteral("eject.fill"),
            [](QPainter& p) {
                p.setBrush(p.pen().color());
                p.drawPolygon(polyline({{16, 6}, {27, 18}, {5, 18}}));
                p.drawRect(QRectF(5, 23, 22, 3));
            }},
        {QStringLiteral("arrow.clockwise"),
            [](QPainter& p) {
                // An open circle running clockwise from the top, its arrowhead at the top.
                p.drawArc(QRectF(6, 6, 20, 20), 75 * 16, -300 * 16);
                // The arc starts at 75 degrees, near (18.6, 6.3), and the tip of the arrowhead
                // sits there. Its negative span runs 300 degrees clockwise and leaves the gap at
                // the upper left.
                p.drawPolyline(polyline({{14, 3}, {19, 6.5}, {14, 10}}));
            }},
        {QStringLiteral("xmark"),
            [](QPainter& p) {
                p.drawLine(QPointF(9, 9), QPointF(23, 23));
                p.drawLine(QPointF(23, 9), QPointF(9, 23));
            }},
        {QStringLiteral("sparkle"),
            [](QPainter& p) {
                // A four-pointed star with curved sides.
                QPainterPath star;
                star.moveTo(16, 3);
                // Each control point lies only 1.5 units from the centre on both axes, which pulls
                // the sides inwards between the points.
                star.quadTo(17.5, 14.5, 29, 16);
                star.quadTo(17.5, 17.5, 16, 29);
                star.quadTo(14.5, 17.5, 3, 16);
                star.quadTo(14.5, 14.5, 16, 3);
                p.setBrush(p.pen().color());
                p.drawPath(star);
            }},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"),
            [](QPainter& p) {
                p.drawPolyline(polyline({{10, 9}, {3, 16}, {10, 23}}));
                p.drawPolyline(polyline({{22, 9}, {29, 16}, {22, 23}}));
                p.drawLine(QPointF(19, 6), QPointF(13, 26));
            }},
        {QStringLiteral("terminal"),
            [](QPainter& p) {
                frame(p);
                p.drawPolyline(polyline({{9, 12}, {13, 16}, {9, 20}}));
                p.drawLine(QPointF(15, 20), QPointF(22, 20));
            }},
        {QStringLiteral("square.and.arrow.up"),
            [](QPainter& p) {
                // The tray is open between x 11 and 21, so the arrow's shaft at 16 passes through
                // without touching its rim.
                p.drawPolyline(polyline({{11, 13}, {7, 13}, {7, 28}, {25, 28}, {25, 13}, {21, 13}}));
                p.drawLine(QPointF(16, 4), QPointF(16, 20));
                p.drawPolyline(polyline({{11, 9}, {16, 4}, {21, 9}}));
            }},
        {QStringLiteral("tag"),
            [](QPainter& p) {
                p.drawPolygon(polyline({{5, 5}, {16, 5}, {28, 17}, {17, 28}, {5, 16}}));
                p.drawEllipse(QPointF(11, 11), 2, 2);
            }},
        {QStringLiteral("ellipsis"),
            [](QPainter& p) {
                p.setBrush(p.pen().color());
                // A dot reaches 3.4 units from its centre with the stroke, so centres 8 apart
                // leave a gap of 1.2.
                for (const qreal x : {8.0, 16.0, 24.0})
                    p.drawEllipse(QPointF(x, 16), 2.2, 2.2);
            }},
        {QStringLiteral("pin"), [](QPainter& p) { pin(p, false); }},
        {QStringLiteral("pin.fill"), [](QPainter& p) { pin(p, true); }},
        {QStringLiteral("pin.slash"),
            [](QPainter& p) {
                pin(p, false);
                p.drawLine(QPointF(5, 5), QPointF(27, 27));
            }},
        {QStringLiteral("square.stack"),
            [](QPainter& p) {
                // A square with the edges of two more behind it.
                p.drawRoundedRect(QRectF(6, 12, 20, 16), 3, 3);
                p.drawLine(QPointF(9, 8), QPointF(23, 8));
                p.drawLine(QPointF(12, 4), QPointF(20, 4));
            }},
        {QStringLiteral("sidebar.left"),
            [](QPainter& p) {
                frame(p);
                p.drawLine(QPointF(12, 7), QPointF(12, 25));
                // Two short rows inside the narrow pane, between the frame's edge at 4 and the
                // divider at 12. The right-hand form mirrors them around x 16.
                p.fillRect(QRectF(6, 10, 4, 2), p.pen().color());
                p.fillRect(QRectF(6, 14, 4, 2), p.pen().color());
            }},
        {QStringLiteral("sidebar.right"),
            [](QPainter& p) {
                frame(p);
                p.drawLine(QPointF(20, 7), QPointF(20, 25));
                p.fillRect(QRectF(22, 10, 4, 2), p.pen().color());
                p.fillRect(QRectF(22, 14, 4, 2), p.pen().color());
            }},
        {QStringLiteral("rectangle.bottomthird.inset.filled"),
            [](QPainter& p) {
                frame(p);
                // Leaves 3 units to the frame at the sides and 2.5 below, so the panel reads as
                // inset.
                p.fillRect(QRectF(7, 18, 18, 4.5), p.pen().color());
            }},
        {QStringLiteral("square.grid.2x2"),
            [](QPainter& p) {
                // Squares of 8 units at 6 and 18 leave a gap of 4 between them and a margin of 6
                // around.
                for (const qreal x : {6.0, 18.0})
                    for (const qreal y : {6.0, 18.0})
                        p.drawRoundedRect(QRectF(x, y, 8, 8), 1.5, 1.5);
            }},
        {QStringLiteral("list.bullet"),
            [](QPainter& p) {
                for (const qreal y : {9.0, 16.0, 23.0}) {
                    p.drawLine(QPointF(12, y), QPointF(27, y));
                    // The brush is needed for the bullet only; restoring takes it off again before
                    // the next row.
                    p.save();
                    p.setBrush(p.pen().color());
                    p.drawEllipse(QPointF(6, y), 1.3, 1.3);
                    p.restore();
                }
            }},
        {QStringLiteral("rectangle.split.3x1"),
            [](QPainter& p) {
                frame(p);
                // The dividers cut the frame's 24 units into three columns of 8.
                p.drawLine(QPointF(12, 7), QPointF(12, 25));
                p.drawLine(QPointF(20, 7), QPointF(20, 25));
            }},
        {QStringLiteral("squares.below.rectangle"),
            [](QPainter& p) {
                p.drawRoundedRect(QRectF(5, 4, 22, 15), 2.5, 2.5);
                // Three squares of 5 units with gaps of 3.5 end at x 27, flush with the rectangle
                // above.
                for (const qreal x : {5.0, 13.5, 22.0})
                    p.drawRoundedRect(QRectF(x, 23, 5, 5), 1, 1);
            }},
    };
    return table;
}

// Gives every glyph the same start: a clear square pixmap, the grid's coordinates, a round pen in
// the wanted colour and no brush.
QPixmap render(const Glyph& glyph, int size, const QColor& colour)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it must be cleared before anything is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid is a floating-point constant, so 16 / 32 gives 0.5 and not 0.
    painter.scale(size / grid, size / grid);
    QPen pen(colour, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    glyph(painter);
    return pixmap;
}

} // namespace

// Draws anew at each call: two states at three sizes make six pixmaps. The colours are fixed at
// that moment, so an icon obtained before a palette change keeps its old colours until it is asked
// for again.
std::optional<QIcon> icon(const QString& symbol)
{
    const auto found = glyphs().constFind(symbol);
    if (found == glyphs().constEnd())
        return std::nullopt;
    const QPalette palette = QApplication::palette();
    QIcon drawn;
    for (const int size : pixelSizes) {
        drawn.addPixmap(render(*found, size, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Normal);
        drawn.addPixmap(render(*found, size, palette.color(QPalette::Disabled, QPalette::WindowText)), QIcon::Disabled);
    }
    return drawn;
}

QStringList names()
{
    // The names come in the order of the hash, which callers must not rely on.
    return glyphs().keys();
}

} // namespace qs::SymbolGlyphs
