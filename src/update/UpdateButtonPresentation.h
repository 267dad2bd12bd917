#pragma once

#include "update/AppUpdateChecker.h"

#include <QString>

#include <optional>

namespace qs {

// What the toolbar's update button shows for a state of the checker: its title, the longer
// text of its tool tip, its symbol and whether it can be clicked. Idle shows no button.
struct UpdateButtonPresentation {
    QString label;
    QString title;
    QString symbol;
    bool isEnabled = false;

    friend bool operator==(const UpdateButtonPresentation&, const UpdateButtonPresentation&) = default;

    static std::optional<UpdateButtonPresentation> of(const AppUpdateChecker::State& state);
};

} // namespace qs
