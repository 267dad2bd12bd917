#pragma once

#include "app/WindowSnapshot.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace qs {

// What the session keeps of one window with its tabs.
struct TabGroupSnapshot {
    std::vector<WindowSnapshot> tabs; // one host pane per tab, in tab order
    int64_t selected = 0; // index into tabs of the selected tab
    // The window system's saved-frame text of the group's first tab window, kept as it is.
    std::optional<QString> frame;

    friend bool operator==(const TabGroupSnapshot&, const TabGroupSnapshot&) = default;

    // "frame" is written only when present.
    nlohmann::json toJson() const;
    // Strict, like WindowSnapshot::fromJson.
    static TabGroupSnapshot fromJson(const nlohmann::json& json);
};

} // namespace qs
