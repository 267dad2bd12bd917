#pragma once

#include "platform/foundation/PropertyList.h"

#include <QString>

#include <optional>

namespace qs {

// The running program's information list: Contents/Info.plist in the executable's folder,
// which the build writes there (and installs beside the installed program).
namespace MainBundle {
// The whole list; nothing when there is none or it holds no dictionary. Reads the disk.
std::optional<PlistValue> infoDictionary();
// A text value of the list; nothing when absent or not text.
std::optional<QString> string(const std::optional<PlistValue>& info, const char* key);
} // namespace MainBundle

} // namespace qs
