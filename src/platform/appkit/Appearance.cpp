/*
 * Supplies the program's colours in a light and a dark variant and announces palette changes. The
 * colour lookups use fixed tables and take the variant from the caller, so they read no shared
 * state; isDark() derives it from a palette's window colour. The single instance filters the
 * application's events and emits changed() with the new answer.
 */
#include "platform/appkit/Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

namespace qs {

namespace {

// Below this lightness (0-255) a window colour reads as dark.
constexpr int darkLightnessLimit = 128;

struct Pair {
    QColor light;
    QColor dark;
};

QColor withAlpha(Qt::GlobalColor base, double alpha)
{
    QColor colour(base);
    colour.setAlphaF(float(alpha));
    return colour;
}

Pair systemPair(SystemColor role)
{
    switch (role) {
    case SystemColor::accent:
        return {QColor(0x00, 0x7a, 0xff), QColor(0x0a, 0x84, 0xff)};
    case SystemColor::label:
        return {withAlpha(Qt::black, 0.85), withAlpha(Qt::white, 0.85)};
    case SystemColor::secondaryLabel:
        return {withAlpha(Qt::black, 0.50), withAlpha(Qt::white, 0.55)};
    case SystemColor::tertiaryLabel:
        return {withAlpha(Qt::black, 0.26), withAlpha(Qt::white, 0.25)};
    case SystemColor::separator:
        return {withAlpha(Qt::black, 0.10), withAlpha(Qt::white, 0.10)};
    case SystemColor::windowBackground:
        return {QColor(0xec, 0xec, 0xec), QColor(0x32, 0x32, 0x32)};
    case SystemColor::controlBackground:
        return {QColor(0xff, 0xff, 0xff), QColor(0x1e, 0x1e, 0x1e)};
    case SystemColor::selection:
        return {QColor(0x00, 0x63, 0xe1), QColor(0x00, 0x58, 0xd0)};
    }
    // Reached only by a value outside the cases above. Leaving out a default lets the compiler
    // warn when a new role has no colours.
    return {Qt::black, Qt::white};
}

Pair tagPair(TagColor tag)
{
    switch (tag) {
    case TagColor::red:
        return {QColor(0xff, 0x3b, 0x30), QColor(0xff, 0x45, 0x3a)};
    case TagColor::orange:
        return {QColor(0xff, 0x95, 0x00), QColor(0xff, 0x9f, 0x0a)};
    case TagColor::yellow:
        return {QColor(0xff, 0xcc, 0x00), QColor(0xff, 0xd6, 0x0a)};
    case TagColor::green:
        return {QColor(0x28, 0xcd, 0x41), QColor(0x32, 0xd7, 0x4b)};
    case TagColor::blue:
        return {QColor(0x00, 0x7a, 0xff), QColor(0x0a, 0x84, 0xff)};
    case TagColor::purple:
        return {QColor(0xaf, 0x52, 0xde), QColor(0xbf, 0x5a, 0xf2)};
    case TagColor::gray:
        return {QColor(0x8e, 0x8e, 0x93), QColor(0x98, 0x98, 0x9d)};
    }
    return {Qt::gray, Qt::gray};
}

} // namespace

Appearance& Appearance::shared()
{
    // Created at the first call and owned by the application object, so the QApplication must
    // exist before anyone asks for it.
    static Appearance* instance = new Appearance(qApp);
    return *instance;
}

Appearance::Appearance(QObject* parent)
    : QObject(parent)
{
    // A filter on the application object sees the events of every object in the main thread, so
    // eventFilter() has to stay cheap.
    qApp->installEventFilter(this);
}

bool Appearance::isDark() const
{
    return isDark(QApplication::palette());
}

bool Appearance::isDark(const QPalette& palette)
{
    // Lightness is the mean of the largest and smallest colour component: a window of 0x32 grey
    // gives 50 and is dark, one of 0xec gives 236 and is light.
    return palette.color(QPalette::Window).lightness() < darkLightnessLimit;
}

QColor Appearance::color(SystemColor role, bool dark)
{
    const Pair pair = systemPair(role);
    return dark ? pair.dark : pair.light;
}

QColor Appearance::tagColor(TagColor tag, bool dark)
{
    const Pair pair = tagPair(tag);
    return dark ? pair.dark : pair.light;
}

bool Appearance::eventFilter(QObject* watched, QEvent* event)
{
    // The signal follows every change of the application palette, even one that leaves the
    // darkness as it was.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        emit changed(isDark());
    // False lets the event go on to its receiver; true would swallow it.
    return false;
}

} // namespace qs
