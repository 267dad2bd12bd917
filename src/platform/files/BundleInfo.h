#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/foundation/PropertyList.h"

#include <optional>

namespace qs {

// The information property list of a bundle directory: Contents/Info.plist for application
// style bundles, Resources/Info.plist for frameworks, Info.plist at the top for flat ones.
// Nothing when none can be read, parsed, or holds a dictionary.
std::optional<PlistValue> bundleInfoDictionary(const FileURL& bundle);

} // namespace qs
