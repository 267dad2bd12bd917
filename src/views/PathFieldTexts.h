#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace qs {

// The texts of the path field whose bytes are known: the path it began with and each proposal
// taken. The shown text of a name that is not valid UTF-8 does not lead back to its bytes, and
// trimming takes the blanks a name may begin or end with; a text that is one of these, or
// continues one after a "/", goes back to the bytes it stands for. No disk access.
class PathFieldTexts {
public:
    void clear() { texts_.clear(); }
    void remember(const QString& text, std::string bytes);

    // How much of the text is known: the length of the longest remembered text it is or
    // continues after a "/"; 0 when it continues none.
    qsizetype knownLength(const QString& text) const;
    // The text as bytes: those of the longest remembered text it is or continues, then the rest
    // as UTF-8; all of it as UTF-8 when it continues none.
    std::string bytes(const QString& text) const;

private:
    // The longest remembered text the text is or continues; nullptr when none.
    const std::pair<QString, std::string>* longestKnownStart(const QString& text) const;

    std::vector<std::pair<QString, std::string>> texts_;
};

} // namespace qs
