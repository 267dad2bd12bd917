#pragma once

#include <QFont>

namespace qs::SystemFont {

// Interface font sizes are written in points of a system where a point is one
// device-independent pixel. Every view maps them the same way, to that many pixels: a 13-point
// name is 13 px high in the sidebar as in the list, where a typographic point size would make
// it 17 px at 96 dpi.

// `base` at the size, keeping its weight, or with the weight given.
QFont sized(const QFont& base, qreal points);
QFont sized(const QFont& base, qreal points, QFont::Weight weight);
// The application's font at the size, with the weight.
QFont ofSize(qreal points, QFont::Weight weight = QFont::Normal);

} // namespace qs::SystemFont
