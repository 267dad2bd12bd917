/*
 * Writes one window's tabs, selected index and optional frame text as a JSON object and reads them
 * back, with WindowSnapshot handling the tabs.
 */
#include "app/TabGroupSnapshot.h"

#include "platform/foundation/JsonCoding.h"

namespace qs {

using namespace JsonCoding;

Json TabGroupSnapshot::toJson() const
{
    Json tabList = Json::array();
    for (const WindowSnapshot& tab : tabs)
        tabList.push_back(tab.toJson());
    Json json = {{"tabs", std::move(tabList)}, {"selected", selected}};
    if (frame)
        json["frame"] = encodeString(*frame);
    return json;
}

TabGroupSnapshot TabGroupSnapshot::fromJson(const Json& json)
{
    requireObject(json, "group");
    TabGroupSnapshot group;
    for (const Json& tab : requireArray(json, "tabs"))
        group.tabs.push_back(WindowSnapshot::fromJson(tab));
    // Taken as stored, even when it lies outside tabs; SessionStore::load clamps it afterwards.
    group.selected = requireInt64(json, "selected");
    // A null frame reads as none, while a value that is present must be a string.
    if (const Json* frame = optionalMember(json, "frame"); frame && !frame->is_null())
        group.frame = requireString(json, "frame");
    return group;
}

} // namespace qs
