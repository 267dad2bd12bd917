#pragma once

#include "platform/foundation/FileURL.h"

#include <QUrl>

// Whether the application may list a protected folder. Linux has no list of applications
// with full disk access: what can refuse a listing is the folder's permissions, so the probe
// is a listing and a refusal (EACCES, EPERM) answers false.
namespace qs::FullDiskAccess {

// Opens folder and reads its first entry: true when that works or fails for another reason than a refusal (a missing
// folder, for instance).
bool isGranted(const FileURL& folder);

// What the buttons of a refusal open. There is no privacy settings pane on Linux: what refuses
// is the Trash folder's owner or permissions, so the folder holding it is shown, where they
// can be checked (the Trash itself is what cannot be listed).
QUrl settingsURL();

} // namespace qs::FullDiskAccess
