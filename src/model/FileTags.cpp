/*
 * Keeps a fixed table of tag names with their colours and looks up a file's first tag in it.
 */
#include "model/FileTags.h"

namespace qs::FileTags {

const std::vector<std::pair<QString, QColor>>& colors()
{
    // The system palette's named colours (light appearance).
    static const std::vector<std::pair<QString, QColor>> table = {
        {QStringLiteral("Red"), QColor(0xFF, 0x3B, 0x30)},
        {QStringLiteral("Orange"), QColor(0xFF, 0x95, 0x00)},
        {QStringLiteral("Yellow"), QColor(0xFF, 0xCC, 0x00)},
        {QStringLiteral("Green"), QColor(0x28, 0xCD, 0x41)},
        {QStringLiteral("Blue"), QColor(0x00, 0x7A, 0xFF)},
        {QStringLiteral("Purple"), QColor(0xAF, 0x52, 0xDE)},
        {QStringLiteral("Gray"), QColor(0x8E, 0x8E, 0x93)},
    };
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    return table;
}

std::optional<QColor> primaryColor(const std::optional<QStringList>& tagNames)
{
    if (!tagNames || tagNames->isEmpty())
        return std::nullopt;
    const QString& first = tagNames->front();
    for (const auto& [name, color] : colors()) {
        // "red" finds Red; a first tag "Work" gives nothing even when "Red" follows it.
        if (first.compare(name, Qt::CaseInsensitive) == 0)
            return color;
    }
    return std::nullopt;
}

} // namespace qs::FileTags
