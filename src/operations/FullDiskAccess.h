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

// What the "open settings" buttons open. There is no privacy settings pane to open on Linux;
// the user's Trash folder is shown instead, whose permissions are what a refusal is about.
QUrl settingsURL();

} // namespace qs::FullDiskAccess
