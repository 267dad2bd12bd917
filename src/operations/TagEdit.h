#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The rules by which the tag commands change the tags of files: the colour tag, the tags a
// selection shares, a typed list of names, the change an edit makes, and writing the results.
// Tag names compare without regard to case everywhere except where update decides whether a
// file's list changed, which compares exactly (a reorder is a change worth writing).
namespace qs::TagEdit {

// The colour tags, in the order the swatches show them.
inline const QStringList colorNames = {QStringLiteral("Red"), QStringLiteral("Orange"),
    QStringLiteral("Yellow"), QStringLiteral("Green"), QStringLiteral("Blue"), QStringLiteral("Purple"),
    QStringLiteral("Gray")};

bool sameTag(const QString& a, const QString& b);
bool isColorTag(const QString& tag);

// Drops every colour tag and puts color (when given, as given) in front of the others.
QStringList settingColor(const std::optional<QString>& color, const QStringList& tags);

// The tags of the first list that every other list also holds, in the first list's order and
// letter case; no lists give none.
QStringList common(const std::vector<QStringList>& lists);

// The names typed into the tag field: split at commas, trimmed of blanks and tabs, empty
// pieces and repeats (ignoring case) dropped, in the order of first appearance.
QStringList parse(const QString& text);

struct Change {
    QStringList add;
    QStringList remove;
    friend bool operator==(const Change&, const Change&) = default;
};

// What an edit from the shown list to the new list adds and removes; a change of letter case
// alone is neither.
Change change(const QStringList& from, const QStringList& to);

// One item's list with remove dropped and add appended (each once, ignoring case).
QStringList apply(const QStringList& add, const QStringList& remove, const QStringList& tags);

struct Outcome {
    std::vector<FileURL> changed; // written, in input order
    QStringList failures;         // "name: error text", one per file left unchanged by a failure
};

// Called on a background thread with one item's tags; returns its new tags.
using Transform = std::function<QStringList(const QStringList&)>;

// Reads, transforms and writes back the tags of every URL, in order, running to the end of the
// list whatever fails. A list that comes back exactly as read is not written; in a list that
// is, every tag the transform kept is stored with the bytes it was read with. A file whose tags
// cannot be read (for any reason but having none) gets a failure line and is not written, so a
// passing read error never wipes its tags. Never throws.
Outcome update(const std::vector<FileURL>& urls, const Transform& transform);

} // namespace qs::TagEdit
