#pragma once

#include "model/FileItemList.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qs {

// The search field's name filter over a pane's listing: which names contain the typed text,
// ignoring case. Typing calls it once per key over listings of any size, so the folded names
// are prepared once per listing (back to back in one string), and a text that extends the
// last one tests only the names the last one kept. Main thread only.
class NameFilter {
public:
    // One flag per item of the list: whether its name contains the text, ignoring case. The
    // text is not empty.
    const std::vector<char>& matches(const FileItemList& items, const QString& text);
    // Whether the flags of the last call are those of this very list and text.
    bool answers(const std::vector<FileItem>& items, const QString& text) const
    {
        return &items == &m_items.vector() && text == m_text && !m_text.isEmpty();
    }
    const std::vector<char>& flags() const { return m_flags; }
    // Forgets the prepared names (the list they belong to is released with them).
    void clear();

    // The same test for one name.
    static bool nameMatches(const QString& name, const QString& text)
    {
        return name.contains(text, Qt::CaseInsensitive);
    }

private:
    void prepare(const FileItemList& items);

    // The list the folded names belong to; holding it keeps its address its own.
    FileItemList m_items;
    QString m_folded;
    std::vector<uint32_t> m_offsets; // one past the list's size
    QString m_text;
    QString m_foldedText;
    std::vector<char> m_flags;
};

} // namespace qs
