#pragma once

#include <QRgb>

#include <array>

namespace qs {

class ThemedTerminalView;

// The two sixteen-colour tables of the terminals, in ANSI order (black, red, green, yellow,
// blue, magenta, cyan, white, then the bright forms), and their installation.
namespace TerminalPalette {

const std::array<QRgb, 16>& dark();
const std::array<QRgb, 16>& light();

// Installs the table that fits the view's own palette (dark when that palette is), and the
// view's text, base and caret colours from it, then redraws the view.
void apply(ThemedTerminalView& view);

} // namespace TerminalPalette

} // namespace qs
