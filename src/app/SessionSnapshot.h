#pragma once

#include "app/TabGroupSnapshot.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace qs {

// The saved session: one group per window, in the order the windows' panes were created.
struct SessionSnapshot {
    std::vector<TabGroupSnapshot> groups;

    friend bool operator==(const SessionSnapshot&, const SessionSnapshot&) = default;

    nlohmann::json toJson() const;
    // Strict, like WindowSnapshot::fromJson.
    static SessionSnapshot fromJson(const nlohmann::json& json);
};

} // namespace qs
