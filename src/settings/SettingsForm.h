#pragma once

#include "platform/foundation/FileURL.h"
#include "settings/ViewPreferences.h"

#include <QString>

#include <optional>

namespace qs {

// What the Settings window's controls show, worked out from the stored settings alone, and
// the decisions its actions take. The window only copies this onto its controls.
struct SettingsForm {
    // The rows of the startup pop-up, in their order.
    static constexpr int restoreIndex = 0;
    static constexpr int homeIndex = 1;
    static constexpr int folderIndex = 2;

    int startupIndex = restoreIndex;
    // The stored launch folder; empty unless the startup is a folder.
    QString folderPath;
    // Choose… only makes sense while the folder row is the one shown.
    bool chooseEnabled = false;
    // Index into ViewPreferences::allIconSizes().
    int iconSizeIndex = 1;
    bool dateColumnOn = true;
    bool sizeColumnOn = true;
    bool folderSettingsOn = true;
    bool updatesOn = true;
    // Without an update source the box shows off and cannot be changed.
    bool updatesEnabled = true;
    bool accessGranted = true;

    friend bool operator==(const SettingsForm&, const SettingsForm&) = default;

    static SettingsForm read(const ViewPreferences& preferences, bool folderSettingsEnabled, bool checksForUpdates,
        bool accessGranted, bool hasUpdateSource = true);

    QString accessText() const;
    static const QString accessOnText;
    static const QString accessOffText;

    // The startup stored for the restore and home rows (any index but the folder row's).
    static ViewPreferences::Startup startupAt(int index);
    // The icon size of a pop-up row; nothing for an index outside the sizes.
    static std::optional<ViewPreferences::IconSize> iconSizeAt(int index);
    // The launch folder is stored as text: a path whose bytes do not come back the same from
    // text (a name that is not valid UTF-8) would name another folder, or none, at launch.
    static bool canStoreAsLaunchFolder(const FileURL& folder);
};

} // namespace qs
