/*
 * Works out what the settings controls show from the stored preferences and a few flags, and turns
 * choices made in the controls back into values to store. read() fills a fresh form in one pass;
 * the static conversions keep no state and need no form.
 */
#include "settings/SettingsForm.h"

#include <algorithm>

namespace qs {

const QString SettingsForm::accessOnText
    = QStringLiteral("Your Trash can be read: Put Back and Empty Trash work.");
const QString SettingsForm::accessOffText = QStringLiteral(
    "Your Trash can't be read with your permissions: its owner or permissions were changed. Check them in the folder that holds it.");

SettingsForm SettingsForm::read(const ViewPreferences& preferences, bool folderSettingsEnabled, bool checksForUpdates,
    bool accessGranted, bool hasUpdateSource)
{
    SettingsForm form;
    using Kind = ViewPreferences::Startup::Kind;
    switch (preferences.startup.kind) {
    case Kind::restore:
        form.startupIndex = restoreIndex;
        break;
    case Kind::home:
        form.startupIndex = homeIndex;
        break;
    case Kind::folder:
        form.startupIndex = folderIndex;
        form.folderPath = preferences.startup.folderPath;
        break;
    }
    form.chooseEnabled = form.startupIndex == folderIndex;
    const auto& sizes = ViewPreferences::allIconSizes();
    // A size missing from the list gives the list's length, one past the last row, an index for
    // which iconSizeAt() returns nothing.
    form.iconSizeIndex = int(std::find(sizes.begin(), sizes.end(), preferences.iconSize) - sizes.begin());
    form.dateColumnOn = !preferences.hiddenColumns.contains(QStringLiteral("date"));
    form.sizeColumnOn = !preferences.hiddenColumns.contains(QStringLiteral("size"));
    form.folderSettingsOn = folderSettingsEnabled;
    form.updatesOn = hasUpdateSource && checksForUpdates;
    form.updatesEnabled = hasUpdateSource;
    form.accessGranted = accessGranted;
    return form;
}

QString SettingsForm::accessText() const
{
    return accessGranted ? accessOnText : accessOffText;
}

ViewPreferences::Startup SettingsForm::startupAt(int index)
{
    // Any index but home ends up as restore, the folder row's too, since no path is at hand here.
    return index == homeIndex ? ViewPreferences::Startup::home() : ViewPreferences::Startup::restore();
}

std::optional<ViewPreferences::IconSize> SettingsForm::iconSizeAt(int index)
{
    const auto& sizes = ViewPreferences::allIconSizes();
    // The sign is tested before the cast: -1 as size_t would be a huge number, not a negative one.
    if (index < 0 || size_t(index) >= sizes.size())
        return std::nullopt;
    return sizes[size_t(index)];
}

bool SettingsForm::canStoreAsLaunchFolder(const FileURL& folder)
{
    const std::string& bytes = folder.path();
    if (bytes.empty())
        return false;
    // Decoding puts U+FFFD in place of invalid bytes, so a lone 0xFF comes back as the three bytes
    // EF BF BD and the comparison fails.
    const QByteArray roundTrip = QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUtf8();
    return roundTrip == QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
}

} // namespace qs
