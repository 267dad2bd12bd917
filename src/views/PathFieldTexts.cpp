// The path field's texts of known bytes: which remembered text a typed text starts with.
#include "views/PathFieldTexts.h"

namespace qs {

void PathFieldTexts::remember(const QString& text, std::string bytes)
{
    for (auto& [known, knownBytes] : texts_)
        if (known == text) {
            knownBytes = std::move(bytes);
            return;
        }
    texts_.emplace_back(text, std::move(bytes));
}

const std::pair<QString, std::string>* PathFieldTexts::longestKnownStart(const QString& text) const
{
    const std::pair<QString, std::string>* longest = nullptr;
    for (const auto& entry : texts_) {
        const QString& known = entry.first;
        if (known.isEmpty() || !text.startsWith(known))
            continue;
        // A longer text continues the known one only at a component's end: "/a/b" does not
        // continue "/a/b c".
        const bool continues = text.size() == known.size() || known.endsWith(QLatin1Char('/'))
            || text[known.size()] == QLatin1Char('/');
        if (continues && (!longest || known.size() > longest->first.size()))
            longest = &entry;
    }
    return longest;
}

qsizetype PathFieldTexts::knownLength(const QString& text) const
{
    const std::pair<QString, std::string>* known = longestKnownStart(text);
    return known ? known->first.size() : 0;
}

std::string PathFieldTexts::bytes(const QString& text) const
{
    const std::pair<QString, std::string>* known = longestKnownStart(text);
    if (!known)
        return text.toStdString();
    return known->second + text.mid(known->first.size()).toStdString();
}

} // namespace qs
