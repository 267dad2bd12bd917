// Folding and wildcard matching for the metadata query engine.
#include "platform/spotlight/MetadataText.h"

namespace qs::MetadataText {

namespace {

bool isAsciiText(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString withoutDiacritics(const QString& text)
{
    // Plain ASCII has nothing to decompose; names mostly are.
    if (isAsciiText(text))
        return text;
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    return kept;
}

// Matches the pieces from position `from` of the text: the first piece there, the last at the
// end, the middle ones in order in between (leftmost match suffices for `*` globs).
bool matchesFrom(const QString& text, qsizetype from, const QStringList& pieces)
{
    const QString& first = pieces.front();
    if (QStringView(text).mid(from).startsWith(first) == false)
        return false;
    if (pieces.size() == 1)
        return text.size() - from == first.size();
    qsizetype position = from + first.size();
    const QString& last = pieces.back();
    const qsizetype lastStart = text.size() - last.size();
    if (lastStart < position || !QStringView(text).mid(lastStart).startsWith(last))
        return false;
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        const qsizetype found = QStringView(text).left(lastStart).indexOf(pieces[i], position);
        if (found < 0)
            return false;
        position = found + pieces[i].size();
    }
    return true;
}

} // namespace

QString fold(const QString& text, const MetadataOptions& options)
{
    QString folded = options.diacriticInsensitive ? withoutDiacritics(text) : text;
    if (options.caseInsensitive)
        folded = folded.toCaseFolded();
    return folded;
}

MetadataPattern fold(const MetadataPattern& pattern, const MetadataOptions& options)
{
    MetadataPattern folded;
    folded.pieces.reserve(pattern.pieces.size());
    for (const QString& piece : pattern.pieces)
        folded.pieces.append(fold(piece, options));
    return folded;
}

bool isWordStart(const QString& text, qsizetype i)
{
    if (i == 0)
        return true;
    if (i >= text.size())
        return false;
    return text[i].isLetterOrNumber() && !text[i - 1].isLetterOrNumber();
}

bool matches(const QString& text, const MetadataPattern& pattern, bool wordBased)
{
    if (pattern.pieces.isEmpty())
        return false;
    if (matchesFrom(text, 0, pattern.pieces))
        return true;
    if (!wordBased)
        return false;
    // Word-based: the value may start at any word; a value without wildcards is then a whole
    // word (or run of words), so it ends where a word ends.
    const bool literal = pattern.pieces.size() == 1;
    const QString& word = pattern.pieces.front();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isWordStart(text, i))
            continue;
        if (literal) {
            const qsizetype end = i + word.size();
            if (QStringView(text).mid(i).startsWith(word) && (end == text.size() || !text[end].isLetterOrNumber()))
                return true;
        } else if (matchesFrom(text, i, pattern.pieces)) {
            return true;
        }
    }
    return false;
}

bool contains(const QString& text, const QString& needle, bool wordBased)
{
    if (!wordBased)
        return text.contains(needle);
    for (qsizetype found = text.indexOf(needle); found >= 0; found = text.indexOf(needle, found + 1))
        if (isWordStart(text, found))
            return true;
    return false;
}

} // namespace qs::MetadataText
