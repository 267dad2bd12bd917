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

} // namespace

void NameFilter::prepare(const FileItemList& items)
{
    m_items = items;
    m_folded.clear();
    m_offsets.clear();
    m_offsets.reserve(items.size() + 1);
    size_t length = 0;
    for (const FileItem& item : items)
        length += size_t(item.name.size());
    m_folded.reserve(qsizetype(length));
    m_offsets.push_back(0);
    for (const FileItem& item : items) {
        appendFoldedName(m_folded, item.name);
        m_offsets.push_back(uint32_t(m_folded.size()));
    }
    m_text.clear();
    m_foldedText.clear();
    m_flags.clear();
}

const std::vector<char>& NameFilter::matches(const FileItemList& items, const QString& text)
{
    if (&items.vector() != &m_items.vector())
        prepare(items);
    if (text == m_text && !m_text.isEmpty())
        return m_flags;
    const QString folded = text.toCaseFolded();
    // A text that contains the last one keeps a subset of what the last one kept.
    const bool narrowing = !m_foldedText.isEmpty() && m_flags.size() == items.size() && folded.contains(m_foldedText);
    if (!narrowing)
        m_flags.assign(items.size(), 1);
    const QStringView all(m_folded);
    for (size_t i = 0; i < m_flags.size(); ++i)
        if (m_flags[i])
            m_flags[i] = all.sliced(m_offsets[i], m_offsets[i + 1] - m_offsets[i]).contains(folded) ? 1 : 0;
    m_text = text;
    m_foldedText = folded;
    return m_flags;
}

void NameFilter::clear()
{
    m_items.clear();
    m_folded = QString();
    m_offsets = {};
    m_text.clear();
    m_foldedText.clear();
    m_flags = {};
}

} // namespace qs
