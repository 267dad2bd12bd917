#pragma once

#include <QString>

namespace qs::PlainText {

// Names, paths and a file's text are shown as the characters they are. Qt guesses rich text
// for a tooltip that looks like markup, and lays out what it guessed: a name such as
// `<img src="&#47;dev&#47;zero">` would make the interface thread read the file it names.

// A tooltip showing the text as written: the text itself where Qt would not take it for
// markup, else the text escaped in a paragraph of its own lines.
QString toolTip(const QString& text);

// A menu row's title showing the text as written: "&" marks no mnemonic.
QString menuTitle(const QString& text);

} // namespace qs::PlainText
