/*
 * Wraps the window groups in an object with a single "groups" array and reads them back in the
 * same order, leaving the members of a group to TabGroupSnapshot.
 */
#include "app/SessionSnapshot.h"

#include "platform/foundation/JsonCoding.h"

namespace qs {

using namespace JsonCoding;

Json SessionSnapshot::toJson() const
{
    Json groupList = Json::array();
    for (const TabGroupSnapshot& group : groups)
        groupList.push_back(group.toJson());
    return Json {{"groups", std::move(groupList)}};
}

SessionSnapshot SessionSnapshot::fromJson(const Json& json)
{
    requireObject(json, "session");
    SessionSnapshot session;
    // A group that fails to decode throws out of the loop, so no partial session is returned.
    for (const Json& group : requireArray(json, "groups"))
        session.groups.push_back(TabGroupSnapshot::fromJson(group));
    return session;
}

} // namespace qs
