#pragma once

#include <cstdint>
#include <optional>

namespace qs {

// The four file views of a pane, stored as the integers 0 to 3.
enum class ViewMode { icons = 0, list = 1, columns = 2, gallery = 3 };

// The mode a stored integer names; nothing outside 0 ... 3.
inline std::optional<ViewMode> viewModeFromRawValue(int64_t raw)
{
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return ViewMode(raw);
}

} // namespace qs
