#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// What the session keeps of one pane: its folder, view mode and shown panels, and, for a host
// pane, the guest panes pinned into its window in pin order.
struct WindowSnapshot {
    std::string folder; // absolute path as bytes; stored as its URL text (SessionFolder)
    int64_t viewMode = 0; // 0 icons, 1 list, 2 columns, 3 gallery
    bool sidebarVisible = false; // also true when only pinning as a guest hides it
    bool terminalVisible = false;
    bool rightDockVisible = false;
    int64_t rightDockSelection = 0; // 0 the "claude" panel, 1 the "codex" panel
    // Absent for a pane without guests and for every guest.
    std::optional<std::vector<WindowSnapshot>> panes;

    friend bool operator==(const WindowSnapshot&, const WindowSnapshot&) = default;

    // Keys are the field names; "panes" is written only when present.
    nlohmann::json toJson() const;
    // Strict: throws JsonCoding::DecodingError for a missing required key or a value of the
    // wrong JSON type, here or in any guest. Unknown keys are ignored; values are not checked.
    static WindowSnapshot fromJson(const nlohmann::json& json);
};

} // namespace qs
