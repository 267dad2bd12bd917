#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace qs {

// The saved-frame text of a window: "x y width height sx sy swidth sheight", the window's
// frame followed by the available area of the screen it was on when saved (kept so that a
// reader can tell which screen the frame belonged to). Whole pixels, blank-separated.
QString savedFrameString(const QRect& frame, const QRect& screen);

// The frame read back from saved-frame text; the screen part is optional. Nothing when the
// text has fewer than four integers or a size that is not positive.
std::optional<QRect> parseSavedFrame(const QString& text);

} // namespace qs
