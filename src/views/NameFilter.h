#pragma once

#include "model/FileItemList.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qs {

// The search field's name filter over a pane's listing: which names contain the typed text,
// ignoring case. Typing asks once per key over listings of any size, so the folded names are
// prepared once per listing (back to back in one string), and a text that contains the last
// one tests only the names the last one kept. An answer is immutable once made, so it can be
// worked out on any thread from the one before; the object itself is main thread only.
class NameFilter {
public:
    // A listing's names, folded, back to back.
    struct Prepared {
        FileItemList items; // held, so that its address stays its own
        QString folded;
        std::vector<uint32_t> offsets; // one past the list's size
    };
    struct Answer {
        std::shared_ptr<const Prepared> prepared;
        QString text;
        QString foldedText;
        std::vector<char> flags; // one per item: its name contains the text
        size_t count = 0; // the flags set
        // Whether this answers for these very items.
        bool isFor(const std::vector<FileItem>& items) const { return &items == &prepared->items.vector(); }
    };

    // The answer for the items and a text that is not empty, worked out from `previous` where
    // that one is for the same items. Thread-safe.
    static std::shared_ptr<const Answer> answer(
        const FileItemList& items, const QString& text, const std::shared_ptr<const Answer>& previous);

    // The flags for the items and text, the answer kept for the next call.
    const std::vector<char>& matches(const FileItemList& items, const QString& text);
    // Keeps an answer worked out elsewhere.
    void adopt(std::shared_ptr<const Answer> answer) { m_last = std::move(answer); }
    const std::shared_ptr<const Answer>& last() const { return m_last; }
    // Whether the last answer is for these very items and the text.
    bool answers(const std::vector<FileItem>& items, const QString& text) const
    {
        return m_last && m_last->isFor(items) && m_last->text == text;
    }
    const std::vector<char>& flags() const { return m_last->flags; }
    // Forgets the last answer (the listing it holds is released with it).
    void clear() { m_last.reset(); }

    // The same test for one name.
    static bool nameMatches(const QString& name, const QString& text)
    {
        return name.contains(text, Qt::CaseInsensitive);
    }

private:
    std::shared_ptr<const Answer> m_last;
};

} // namespace qs
