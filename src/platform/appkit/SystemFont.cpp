/*
 * Makes fonts a whole number of pixels high: every path goes through the first sized(), which
 * rounds (12.5 gives 13) and allows no less than 1.
 */
#include "platform/appkit/SystemFont.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace qs::SystemFont {

QFont sized(const QFont& base, qreal points)
{
    QFont font = base;
    font.setPixelSize(std::max(1, int(std::lround(points))));
    return font;
}

QFont sized(const QFont& base, qreal points, QFont::Weight weight)
{
    QFont font = sized(base, points);
    font.setWeight(weight);
    return font;
}

QFont ofSize(qreal points, QFont::Weight weight)
{
    return sized(QApplication::font(), points, weight);
}

} // namespace qs::SystemFont
