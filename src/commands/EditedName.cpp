#include "commands/EditedName.h"

#include <algorithm>
#include <vector>

namespace qs::EditedName {

namespace {

QString decoded(const std::string& bytes, size_t from, size_t to)
{
    return QString::fromUtf8(bytes.data() + from, qsizetype(to - from));
}

// A byte offset of the name where the shown text splits cleanly (the bytes before it show as
// the text before `shown`), and the length of that text.
struct Boundary {
    size_t byte;
    qsizetype shown;
};

// The clean split points, in order, from 0 to the whole name. A name is at most a few hundred
// bytes, so decoding every prefix costs nothing worth a smarter decoder.
std::vector<Boundary> boundaries(const std::string& original, const QString& shown)
{
    std::vector<Boundary> found;
    for (size_t byte = 0; byte <= original.size(); ++byte) {
        const QString before = decoded(original, 0, byte);
        if (shown.startsWith(before) && decoded(original, byte, original.size()) == shown.mid(before.size()))
            found.push_back({byte, before.size()});
    }
    return found;
}

bool isValidUtf8(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUtf8() == QByteArray::fromStdString(bytes);
}

} // namespace

std::optional<std::string> bytes(const std::string& original, const QString& edited)
{
    if (isValidUtf8(original))
        return edited.toStdString();
    const QString shown = decoded(original, 0, original.size());
    if (edited == shown)
        return original;

    // The unchanged text at both ends, not overlapping.
    const qsizetype shortest = std::min(shown.size(), edited.size());
    qsizetype prefix = 0;
    while (prefix < shortest && shown[prefix] == edited[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix && shown[shown.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
        ++suffix;

    // The widest clean stretch of original bytes inside each unchanged end.
    const std::vector<Boundary> splits = boundaries(original, shown);
    const auto head = std::find_if(splits.rbegin(), splits.rend(), [&](const Boundary& b) { return b.shown <= prefix; });
    const auto tail =
        std::find_if(splits.begin(), splits.end(), [&](const Boundary& b) { return b.shown >= shown.size() - suffix; });
    if (head == splits.rend() || tail == splits.end() || tail->byte < head->byte)
        return std::nullopt;

    const QString middle = edited.mid(head->shown, edited.size() - (shown.size() - tail->shown) - head->shown);
    if (middle.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return original.substr(0, head->byte) + middle.toStdString() + original.substr(tail->byte);
}

} // namespace qs::EditedName
