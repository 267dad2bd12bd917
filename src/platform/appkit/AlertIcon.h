#pragma once

#include "platform/appkit/Alert.h"

#include <QPixmap>

namespace qs::AlertIcon {

// The side of the picture beside an alert's text, in the screen's points.
inline constexpr int size = 48;

// The alert's picture (a warning triangle, a critical or an informational badge) drawn for a
// screen of this pixel ratio: the pixmap has size × ratio pixels and carries the ratio, so it
// stays sharp on a dense screen. The style's own alert pictures are 32-pixel images, blurred
// when a dense screen doubles them.
QPixmap pixmap(AlertStyle style, qreal devicePixelRatio);

} // namespace qs::AlertIcon
