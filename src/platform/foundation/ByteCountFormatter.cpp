/*
 * Turns a byte count into short English text by dividing by 1,000 until the rounded value fits its
 * unit.
 */
#include "platform/foundation/ByteCountFormatter.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace qs::ByteCountFormatter {

namespace {

// Decimal steps, as storage makers and the file-size style count.
constexpr double unitStep = 1000.0;

struct Unit {
    const char* name;
    int decimals;
};
constexpr Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};

QString number(double value, int decimals)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString text = english.toString(value, 'f', decimals);
    // "2.00" becomes "2". Without this guard a whole number such as "500" would shrink to "5".
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString fileString(std::int64_t bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // Converted before the sign is dropped, because the smallest int64 has no positive
    // counterpart.
    const double magnitude = std::fabs(double(bytes));
    if (magnitude < unitStep)
        return sign + number(magnitude, 0) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    double value = magnitude / unitStep;
    for (size_t index = 0;; ++index) {
        const Unit& unit = units[index];
        const double scale = std::pow(10.0, unit.decimals);
        // Rounded here so that the unit is chosen by the value shown. 1,250,000 bytes are 1,250
        // KB, too many for that unit, then 1.25 MB, which rounds to 1.3 MB.
        const double rounded = std::round(value * scale) / scale;
        // 999,999 bytes round to 1,000 KB, which reads better as 1 MB.
        if (rounded < unitStep || index + 1 == std::size(units))
            return sign + number(rounded, unit.decimals) + QLatin1Char(' ') + QLatin1String(unit.name);
        value /= unitStep;
    }
}

} // namespace qs::ByteCountFormatter
