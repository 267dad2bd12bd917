#pragma once

#include "model/FileItem.h"
#include "platform/files/DirectoryListing.h"
#include "platform/foundation/FileURL.h"

#include <chrono>
#include <functional>
#include <vector>

namespace qs {

// The records of the mount points inside a folder, made apart from the folder's listing: a
// mount whose file system does not answer (a network share gone away, a stuck user-space file
// system) holds up only its own row, never the rest of the folder.
//
// Each mount point is examined on a thread of its own, one examination per path at a time
// however often the folder is listed, so a mount that never answers holds one thread. The
// listing waits for the records at most patience(); a mount that has not answered by then is
// listed as waiting (FileItem::waitingOnDisk), and the listing's caller hears when it does.
namespace MountPointRecords {

// The mount points directly inside the folder, as the mount table names them (the mounts
// themselves are not looked at); hidden ones only with HiddenFiles::include.
std::vector<FileURL> inFolder(const FileURL& folder, HiddenFiles hidden);

// How long a listing waits for a mount point's record before it lists the mount as waiting.
std::chrono::milliseconds patience();
// Tests shorten it; a negative value goes back to the usual patience.
void setPatience(std::chrono::milliseconds patience);

// One record per mount point, in their order: its own when it answered within patience(),
// else a waiting one. answeredLate runs once, on the thread of the examination, when the
// first of those that were waited for in vain answers. Any thread but the main one.
std::vector<FileItem> make(const std::vector<FileURL>& mountPoints, std::function<void()> answeredLate);

} // namespace MountPointRecords
} // namespace qs
