#pragma once

#include <string>

namespace qs {

// Directories that the program shows and opens as single documents ("packages"): a
// directory whose extension is one of a fixed list. Case-insensitive, as on the volumes
// these bundles come from.
bool isPackageExtension(const std::string& extension);

} // namespace qs
