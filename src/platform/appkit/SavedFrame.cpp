/*
 * Writes a window frame as text and reads it back, ignoring whatever follows the first four
 * numbers.
 */
#include "platform/appkit/SavedFrame.h"

#include <QStringList>

namespace qs {

QString savedFrameString(const QRect& frame, const QRect& screen)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(screen.x())
        .arg(screen.y())
        .arg(screen.width())
        .arg(screen.height());
}

std::optional<QRect> parseSavedFrame(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // “10 20 800 600” is enough and gives an 800 by 600 frame at (10, 20); “10 20 800” is refused.
    if (parts.size() < 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Only the size must be positive: x and y may be negative, as on a screen left of or above the
    // primary one.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

} // namespace qs
