#include "settings/ViewPreferencesStore.h"

#include "model/FileSortKey.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <climits>

namespace qs::ViewPreferencesStore {

namespace {

// What cannot be valid is mended: a sort key that is no key sorts by name, and each column set
// keeps only the columns its sense applies to.
void repair(ViewPreferences& preferences)
{
    const int64_t key = preferences.sortKey;
    if (key < 0 || key > int64_t(INT32_MAX) || !FileSortKeys::fromRawValue(int(key)))
        preferences.sortKey = 0;

    const auto& hideable = ViewPreferences::hideableColumns();
    const auto& extra = ViewPreferences::extraColumns();
    std::erase_if(preferences.hiddenColumns, [&](const QString& id) {
        return std::find(hideable.begin(), hideable.end(), id) == hideable.end() || extra.count(id) > 0;
    });
    std::erase_if(preferences.shownExtraColumns, [&](const QString& id) { return extra.count(id) == 0; });
}

} // namespace

ViewPreferences load(const Defaults& defaults)
{
    const auto data = defaults.dataValue(defaultsKey);
    if (!data)
        return {};
    const nlohmann::json json = nlohmann::json::parse(data->constBegin(), data->constEnd(), nullptr, false);
    if (json.is_discarded())
        return {};
    auto preferences = ViewPreferences::fromJSON(json);
    if (!preferences)
        return {};
    repair(*preferences);
    return *preferences;
}

void save(const ViewPreferences& preferences, Defaults& defaults, bool notify)
{
    const auto json = preferences.toJSON();
    if (!json)
        return;
    std::string text;
    try {
        text = json->dump();
    } catch (const nlohmann::json::exception&) {
        return; // text that is not valid UTF-8 has no JSON form
    }
    // The store writes its file in the background, in the order of the changes.
    defaults.set(defaultsKey, QByteArray::fromStdString(text));
    if (notify)
        NotificationCenter::defaultCenter().post(quillStackViewPreferencesDidChange);
}

} // namespace qs::ViewPreferencesStore
