#pragma once

#include <QString>
#include <QStringList>

namespace qs {

// Comparison options of the metadata query language: `c` ignores case, `d` ignores
// diacritics, `w` lets a value match at the start of any word rather than only at the start.
struct MetadataOptions {
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool wordBased = false;

    friend bool operator==(const MetadataOptions&, const MetadataOptions&) = default;
};

// A text value of a comparison: literal pieces with a wildcard between each two. A value
// without wildcards has one piece; "*" alone has two empty pieces and matches any text.
struct MetadataPattern {
    QStringList pieces;

    static MetadataPattern literal(const QString& text) { return {QStringList {text}}; }
    bool hasWildcards() const { return pieces.size() > 1; }
    friend bool operator==(const MetadataPattern&, const MetadataPattern&) = default;
};

// Text matching of the query engine. Pure, thread-safe.
namespace MetadataText {

// The text as the options compare it: diacritics removed (decomposed, marks dropped) for d,
// case folded for c.
QString fold(const QString& text, const MetadataOptions& options);
MetadataPattern fold(const MetadataPattern& pattern, const MetadataOptions& options);

// Whether the (folded) text matches the (folded) pattern whole, or from a word start with w.
bool matches(const QString& text, const MetadataPattern& pattern, bool wordBased);
// Whether the (folded) text contains the (folded) needle, anywhere or at a word start with w.
bool contains(const QString& text, const QString& needle, bool wordBased);

// Whether position i of the text begins a word: the first character, or a letter or digit
// after a character that is neither.
bool isWordStart(const QString& text, qsizetype i);

} // namespace MetadataText
} // namespace qs
