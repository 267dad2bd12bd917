#pragma once

#include "platform/foundation/PropertyList.h"

#include <QString>

#include <optional>
#include <string>

namespace qs {

// The running program's bundle: the ".app" folder whose Contents/bin holds the executable.
// A program run from elsewhere (the build tree, a plain install) counts its own folder as the
// bundle: the build writes Contents/Info.plist beside the executable there. The information
// list gives the identifier, version and build that the About box, the diagnostic report and
// the self-updater show and compare, and the update source the install wrote.
namespace MainBundle {
// The .app folder of a program that runs from executableFolder, when that is its Contents/bin.
std::optional<std::string> appFolderOf(const std::string& executableFolder);
// The running program's .app folder; nothing when it does not run from one.
std::optional<std::string> appFolder();
// The folder whose Contents/Info.plist describes the running program.
std::string path();
// A text value of the list; nothing when absent or not text.
std::optional<QString> string(const std::optional<PlistValue>& info, const char* key);
// The running program's list, read once per run: the list of the program that runs, not of
// whatever an update has put in its place since. Nothing when there is none or it holds no
// dictionary.
const std::optional<PlistValue>& runningInfo();
// The running program's version (its short version string); nothing when the list has none.
const std::optional<QString>& shortVersion();
} // namespace MainBundle

} // namespace qs
