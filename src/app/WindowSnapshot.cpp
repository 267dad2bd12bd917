/*
 * Converts one pane to and from a JSON object, calling itself for the guest panes, which therefore
 * have the same form as their host. The folder passes through SessionFolder both ways, so the
 * struct holds a plain path and the JSON its URL text.
 */
#include "app/WindowSnapshot.h"

#include "app/SessionFolder.h"
#include "platform/foundation/JsonCoding.h"

namespace qs {

using namespace JsonCoding;

Json WindowSnapshot::toJson() const
{
    Json json = {
        {"folder", SessionFolder::text(folder)},
        {"viewMode", viewMode},
        {"sidebarVisible", sidebarVisible},
        {"terminalVisible", terminalVisible},
        {"rightDockVisible", rightDockVisible},
        {"rightDockSelection", rightDockSelection},
    };
    // An empty guest list is still written, as an empty array, which keeps it distinct from an
    // absent one.
    if (panes) {
        Json guests = Json::array();
        for (const WindowSnapshot& guest : *panes)
            guests.push_back(guest.toJson());
        json["panes"] = std::move(guests);
    }
    return json;
}

WindowSnapshot WindowSnapshot::fromJson(const Json& json)
{
    requireObject(json, "pane");
    WindowSnapshot snapshot;
    snapshot.folder = SessionFolder::path(requireString(json, "folder").toStdString());
    snapshot.viewMode = requireInt64(json, "viewMode");
    snapshot.sidebarVisible = requireBool(json, "sidebarVisible");
    snapshot.terminalVisible = requireBool(json, "terminalVisible");
    snapshot.rightDockVisible = requireBool(json, "rightDockVisible");
    snapshot.rightDockSelection = requireInt64(json, "rightDockSelection");
    // An optional member written as null counts as absent.
    if (const Json* guests = optionalMember(json, "panes"); guests && !guests->is_null()) {
        const Json& list = requireArray(json, "panes");
        // Created before the loop so that an empty array reads back as an empty list, not as
        // absent; the two compare unequal.
        snapshot.panes.emplace();
        for (const Json& guest : list)
            snapshot.panes->push_back(fromJson(guest));
    }
    return snapshot;
}

} // namespace qs
