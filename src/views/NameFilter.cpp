/*
 * Finds the names of a listing that contain a typed text by searching names folded beforehand.
 * preparedNames folds the whole listing into one string, answer searches each name's slice of it
 * for the folded text, and matches passes its last answer back in, so consecutive texts over the
 * same list share the folded names. The previous answer is only read; a new one is filled in
 * before it is handed out as const.
 */
#include "views/NameFilter.h"

#include <QStringView>

#include <algorithm>

namespace qs {

namespace {

// Appends the name with its case folded as a case-insensitive comparison folds it. Most names
// are ASCII, which folds to lower case without the Unicode tables.
void appendFoldedName(QString& to, const QString& name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        to += name.toCaseFolded();
        return;
    }
    for (QChar c : name) {
        const char16_t unit = c.unicode();
        to += QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit);
    }
}

std::shared_ptr<const NameFilter::Prepared> preparedNames(const FileItemList& items)
{
    auto prepared = std::make_shared<NameFilter::Prepared>();
    prepared->items = items;
    prepared->offsets.reserve(items.size() + 1);
    size_t length = 0;
    for (const FileItem& item : items)
        length += size_t(item.name.size());
    prepared->folded.reserve(qsizetype(length));
    prepared->offsets.push_back(0);
    for (const FileItem& item : items) {
        appendFoldedName(prepared->folded, item.name);
        // The offset is read from the folded string, so it holds whatever length a name folds to.
        // Names "Ab" and "C" give "abc" with offsets 0, 2, 3.
        prepared->offsets.push_back(uint32_t(prepared->folded.size()));
    }
    return prepared;
}

} // namespace

std::shared_ptr<const NameFilter::Answer> NameFilter::answer(
    const FileItemList& items, const QString& text, const std::shared_ptr<const Answer>& previous)
{
    const bool sameItems = previous && previous->isFor(items);
    if (sameItems && previous->text == text)
        return previous;
    auto answer = std::make_shared<Answer>();
    answer->prepared = sameItems ? previous->prepared : preparedNames(items);
    answer->text = text;
    answer->foldedText = text.toCaseFolded();
    // A text that contains the last one keeps a subset of what the last one kept.
    const bool narrowing = sameItems && !previous->foldedText.isEmpty() && answer->foldedText.contains(previous->foldedText);
    // Copied flags leave rejected names at 0, which the loop skips. From "re" to "rep" this
    // narrows; back to "r" starts again from all ones.
    if (narrowing)
        answer->flags = previous->flags;
    else
        answer->flags.assign(items.size(), 1);
    const QStringView all(answer->prepared->folded);
    const std::vector<uint32_t>& offsets = answer->prepared->offsets;
    size_t count = 0;
    for (size_t i = 0; i < answer->flags.size(); ++i) {
        if (!answer->flags[i])
            continue;
        // The slice keeps a match inside one name: "ab" and "cd" lie together as "abcd", where
        // "bc" would otherwise be found.
        const bool kept = all.sliced(offsets[i], offsets[i + 1] - offsets[i]).contains(answer->foldedText);
        answer->flags[i] = kept ? 1 : 0;
        count += kept ? 1 : 0;
    }
    answer->count = count;
    return answer;
}

const std::vector<char>& NameFilter::matches(const FileItemList& items, const QString& text)
{
    m_last = answer(items, text, m_last);
    return m_last->flags;
}

} // namespace qs
