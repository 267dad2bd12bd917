/*
 * Chooses one of two fixed colour tables by whether the view's palette is dark, and gives it to
 * the view's engine along with the palette's text and base colours. The engine receives plain RGB
 * values, so a later palette change needs another apply.
 */
#include "terminal/TerminalPalette.h"

#include "platform/appkit/Appearance.h"
#include "terminal/ThemedTerminalView.h"

namespace qs::TerminalPalette {

const std::array<QRgb, 16>& dark()
{
    // The position is the ANSI colour number: 0 to 7 normal, 8 to 15 their bright forms.
    static const std::array<QRgb, 16> colours {
        0x000000, 0xff5f56, 0x27c93f, 0xffd60a, 0x5ac8fa, 0xbf5af2, 0x2dd9da, 0xe5e5e5,
        0x878787, 0xff8a84, 0x62e876, 0xffe66d, 0x9cdcfe, 0xd99bff, 0x77e9e9, 0xffffff,
    };
    return colours;
}

const std::array<QRgb, 16>& light()
{
    // The whites are dark greys here to show on a light background; 15 (0x2b2b2b) is even darker
    // than 7 (0x5b5b5b).
    static const std::array<QRgb, 16> colours {
        0x1a1a1a, 0xd70d1e, 0x0d7319, 0x7e5e00, 0x0a60c2, 0x8b2bc7, 0x0b6e6e, 0x5b5b5b,
        0x757575, 0xd83a2c, 0x188730, 0x937000, 0x2a74d4, 0xa747d9, 0x188282, 0x2b2b2b,
    };
    return colours;
}

void apply(ThemedTerminalView& view)
{
    const QPalette& palette = view.palette();
    TerminalEngine& engine = view.engine();
    engine.setDefaultColours(palette.color(QPalette::Text).rgb(), palette.color(QPalette::Base).rgb());
    // The table is installed as written: the emulator keeps 8-bit channels.
    engine.setPalette(Appearance::isDark(palette) ? dark() : light());
    view.setCaretColour(palette.color(QPalette::Text));
    view.update();
}

} // namespace qs::TerminalPalette
