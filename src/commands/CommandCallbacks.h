#pragma once

#include "platform/foundation/FileURL.h"

class QObject;

// Small answers the file commands hand to their question sheets.
namespace qs::CommandCallbacks {

// The answer to the question Empty Trash asks when it cannot list the Trash: the first button
// (1000) opens the Trash folder with the desktop's file manager, the second (1001) the
// settings that decide access to it; any other answer opens nothing. Main thread.
void fullDiskAccessAnswered(int response, const FileURL& trashURL, QObject* context);

} // namespace qs::CommandCallbacks
