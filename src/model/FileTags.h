#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qs {

// The seven tag colours, in the order the sidebar shows them.
namespace FileTags {

// (tag name, colour) pairs: Red, Orange, Yellow, Green, Blue, Purple, Gray.
const std::vector<std::pair<QString, QColor>>& colors();

// The colour of the first tag name, matched case-insensitively; later names are never
// looked at. Nothing for no tags, an empty list or a first name without a colour.
std::optional<QColor> primaryColor(const std::optional<QStringList>& tagNames);

} // namespace FileTags
} // namespace qs
