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

// A name or path as it is drawn on one line. A file name may hold any character but "/":
// line breaks and tabs become blanks, so the name keeps to its line and takes the room a
// blank takes, and each bidirectional control (an override, embedding, isolate or mark) is
// shown as its code point in brackets, "[U+202E]", instead of reordering what follows it:
// "rlo\u202Etxt.exe" would otherwise read "rloexe.txt", an executable posing as text.
QString displayName(const QString& name);

// A name quoted in a menu row's title ("Compress “…”", "Copy “…” as Pathname"): drawn on one
// line as displayName draws it, and a long name shortened in its middle, so the menu keeps
// to a readable width on any screen and its submenus open beside it.
QString menuName(const QString& name);

} // namespace qs::PlainText
